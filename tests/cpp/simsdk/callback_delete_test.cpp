// Deletes and stops made from inside callbacks, on the workers that deliver
// them: callbacks that delete each other's devices, a callback that stops
// the app context while another deletes the first one's device, and a
// worker blocked in a delete while the others' answers must still come.
// A hang is the fault here: every round runs under a watchdog.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "QZSim.h"
#include "core/calls/export_table.h"
#include "core/requests/requests.h"
#include "sim_test_support.h"

using namespace orvane::sim::testing;

namespace {

constexpr int kRounds = 100;

// Holds the first of two callbacks until the second comes too (or a while
// has passed), so that both are inside their callbacks at once.
class Meeting {
public:
    void arrive() {
        std::unique_lock<std::mutex> lock(mutex_);
        ++arrived_;
        changed_.notify_all();
        changed_.wait_for(lock, std::chrono::seconds(2), [&] { return arrived_ >= 2; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int arrived_ = 0;
};

class CallbackDeleteTest : public SimTest {
protected:
    void SetUp() override { ASSERT_GT(SDKAppReqStart(nullptr, nullptr, 1), 0); }

    static void *ready_device() {
        void *device = SDKCreateDevice();
        EXPECT_EQ(SDKInitDevice(device, "10.1.2.3", 8080), 0);
        return device;
    }

    // A request on `device` whose answer goes to `answers`, due after
    // `latency_ms`; made the way the device exports make theirs.
    static int32_t request(void *device, AnswerLog &answers, int32_t latency_ms) {
        QZSim_SetLatencyMs(latency_ms);
        return orvane::sim::start_request(orvane::sim::ExportId::SDKReqLogin, device, &AnswerLog::callback, &answers,
                                          [] { return orvane::sim::kAnswerOk; });
    }

    // Requests that only a delete or a stop answers: each must be answered
    // exactly once, cancelled.
    void leave_pending(void *device) {
        const int32_t id = request(device, bystanders, kNeverMs);
        ASSERT_GT(id, 0);
        pending.push_back(id);
    }

    void expect_pending_cancelled_once() {
        ASSERT_TRUE(bystanders.wait_for(pending.size()));
        const auto answers = bystanders.all();
        ASSERT_EQ(answers.size(), pending.size());
        for (std::size_t i = 0; i < pending.size(); ++i) {
            int seen = 0;
            for (const Received &answer : answers) {
                if (answer.response.mReqID != pending[i])
                    continue;
                ++seen;
                EXPECT_EQ(answer.response.mError, IPC_EC_CANCELED);
            }
            EXPECT_EQ(seen, 1) << "request " << pending[i];
        }
    }

    // One round: a request left pending on each device, then one answered
    // at once on each; both callbacks, once both are in, run their action.
    // Returns when both callbacks have returned.
    void in_both_callbacks(void *a, const std::string &a_does, std::function<void()> a_action, void *b,
                           const std::string &b_does, std::function<void()> b_action) {
        leave_pending(a);
        leave_pending(b);
        Meeting meeting;
        const auto hook = [&meeting](const std::string &doing, std::function<void()> action) {
            return [&meeting, doing, action](const Received &) {
                Watchdog::note("in a callback, " + doing);
                meeting.arrive();
                action();
                Watchdog::note("a callback returns after " + doing);
            };
        };
        AnswerLog &on_a = new_log();
        AnswerLog &on_b = new_log();
        on_a.on_answer(hook(a_does, std::move(a_action)));
        on_b.on_answer(hook(b_does, std::move(b_action)));
        ASSERT_GT(request(a, on_a, 0), 0);
        ASSERT_GT(request(b, on_b, 0), 0);
        ASSERT_TRUE(on_a.wait_for(1) && on_b.wait_for(1));
    }

    // A log that outlives every callback of the test: a worker still touches
    // it as the callback that logged an answer returns.
    AnswerLog &new_log() { return logs_.emplace_back(); }

    AnswerLog bystanders;
    std::vector<int32_t> pending;

private:
    std::list<AnswerLog> logs_;
};

TEST_F(CallbackDeleteTest, TwoCallbacksDeleteEachOthersDevice) {
    for (int round = 0; round < kRounds; ++round) {
        Watchdog watchdog("round " + std::to_string(round) + " of two callbacks deleting each other's device");
        void *a = ready_device();
        void *b = ready_device();
        std::atomic<int32_t> deleted_a{1}, deleted_b{1};
        in_both_callbacks(
            a, "deleting b", [&] { deleted_b = SDKDeleteDevice(b); }, //
            b, "deleting a", [&] { deleted_a = SDKDeleteDevice(a); });
        EXPECT_EQ(deleted_a.load(), IPC_EC_OK) << "round " << round;
        EXPECT_EQ(deleted_b.load(), IPC_EC_OK) << "round " << round;
    }
    expect_pending_cancelled_once();
}

TEST_F(CallbackDeleteTest, ACallbackStopsTheAppWhileAnotherDeletesItsDevice) {
    for (int round = 0; round < kRounds; ++round) {
        Watchdog watchdog("round " + std::to_string(round) + " of a stop and a delete from callbacks");
        void *a = ready_device();
        void *b = ready_device();
        std::atomic<int32_t> stopped{0}, deleted_a{1};
        in_both_callbacks(
            a, "stopping the app synchronously", [&] { stopped = SDKAppReqStop(nullptr, nullptr, 1); }, b, "deleting a",
            [&] { deleted_a = SDKDeleteDevice(a); });
        EXPECT_GT(stopped.load(), 0) << "round " << round;
        EXPECT_EQ(deleted_a.load(), IPC_EC_OK) << "round " << round;
        SDKDeleteDevice(b);
        ASSERT_TRUE(eventually([] { return QZSim_ThreadCount() == 0; }));
        ASSERT_GT(SDKAppReqStart(nullptr, nullptr, 1), 0);
    }
    expect_pending_cancelled_once();
}

// A worker waits in a delete for a callback that waits for the program,
// which waits for an answer of a third device: the pool must go on
// answering with a worker blocked.
TEST_F(CallbackDeleteTest, AnswersGoOnWhileAWorkerWaitsInADelete) {
    for (int round = 0; round < 10; ++round) {
        Watchdog watchdog("round " + std::to_string(round) + " of answers with a worker blocked in a delete");
        void *slow = ready_device();
        void *deleter = ready_device();
        void *third = ready_device();
        std::mutex mutex;
        std::condition_variable changed;
        bool in_slow = false, third_answered = false;
        AnswerLog &on_slow = new_log();
        AnswerLog &on_deleter = new_log();
        AnswerLog &on_third = new_log();
        on_slow.on_answer([&](const Received &) {
            Watchdog::note("in the slow callback, waiting for the third device's answer");
            std::unique_lock<std::mutex> lock(mutex);
            in_slow = true;
            changed.notify_all();
            changed.wait(lock, [&] { return third_answered; });
        });
        std::atomic<int32_t> deleted{1};
        on_deleter.on_answer([&](const Received &) {
            Watchdog::note("in the deleting callback, deleting the slow device");
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return in_slow; });
            }
            deleted = SDKDeleteDevice(slow);
        });
        on_third.on_answer([&](const Received &) {
            std::lock_guard<std::mutex> lock(mutex);
            third_answered = true;
            changed.notify_all();
        });
        ASSERT_GT(request(slow, on_slow, 0), 0);
        ASSERT_GT(request(deleter, on_deleter, 0), 0);
        ASSERT_TRUE(eventually([&] {
            std::lock_guard<std::mutex> lock(mutex);
            return in_slow;
        }));
        ASSERT_GT(request(third, on_third, 0), 0);
        ASSERT_TRUE(on_deleter.wait_for(1));
        EXPECT_EQ(deleted.load(), IPC_EC_OK);
        ASSERT_TRUE(on_third.wait_for(1));
        SDKDeleteDevice(deleter);
        SDKDeleteDevice(third);
        // The extra worker ends once the blocked one is back.
        EXPECT_TRUE(eventually([] { return QZSim_ThreadCount() == 2; }));
    }
}

// A second delete of a device whose deletion is under way waits for it
// too: neither returns while the device's callback runs.
TEST_F(CallbackDeleteTest, ASecondDeleteWaitsForTheFirst) {
    for (int round = 0; round < 20; ++round) {
        Watchdog watchdog("round " + std::to_string(round) + " of two deletes of one device");
        void *device = ready_device();
        std::atomic<bool> in_callback{false}, release{false}, callback_done{false};
        AnswerLog &answers = new_log();
        answers.on_answer([&](const Received &) {
            in_callback = true;
            eventually([&] { return release.load(); });
            callback_done = true;
        });
        ASSERT_GT(request(device, answers, 0), 0);
        ASSERT_TRUE(eventually([&] { return in_callback.load(); }));
        const int64_t calls = QZSim_CallCount("SDKDeleteDevice");
        const int32_t devices = QZSim_DeviceCount();
        std::atomic<int32_t> first{1};
        std::thread first_delete([&] { first = SDKDeleteDevice(device); });
        ASSERT_TRUE(eventually([&] { return QZSim_DeviceCount() == devices - 1; }));
        // The callback goes on once the second delete has begun.
        std::thread opener([&] {
            eventually([&] { return QZSim_CallCount("SDKDeleteDevice") == calls + 2; });
            release = true;
        });
        EXPECT_EQ(SDKDeleteDevice(device), IPC_EC_DEV_NOT_FOUND);
        EXPECT_TRUE(callback_done.load()) << "the second delete returned while the callback ran";
        first_delete.join();
        opener.join();
        EXPECT_EQ(first.load(), IPC_EC_OK);
    }
}

} // namespace
