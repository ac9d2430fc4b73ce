// Starting and stopping the app context: who answers, when, on which
// thread, in which order, and what is left running.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/runtime/simulator.h"

#include "QZSim.h"
#include "sim_test_support.h"

using namespace orvane::sim::testing;

namespace {

class AppContextTest : public SimTest {};

TEST_F(AppContextTest, SyncStartIsAnsweredOnTheCallerBeforeItReturns) {
    const int32_t request = SDKAppReqStart(&AnswerLog::callback, context(), 1);
    ASSERT_GT(request, 0);
    const auto answers = log.all(); // no waiting: it must be there already
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].device, nullptr);
    EXPECT_EQ(answers[0].response.mReqID, request);
    EXPECT_EQ(answers[0].response.mError, IPC_EC_OK);
    EXPECT_EQ(answers[0].response.mRval, 0);
    EXPECT_EQ(answers[0].request_type, QZSIM_REQ_APP_START);
    EXPECT_EQ(answers[0].context, context());
    EXPECT_EQ(answers[0].thread, std::this_thread::get_id());
    EXPECT_EQ(QZSim_ThreadCount(), 2);

    // A start while started is accepted and answered as well, and starts
    // no further threads.
    const int32_t again = SDKAppReqStart(&AnswerLog::callback, context(), 1);
    EXPECT_GT(again, request);
    EXPECT_EQ(log.size(), 2u);
    EXPECT_EQ(QZSim_ThreadCount(), 2);
}

// Latency 0 is the tightest race between a request's return and its
// answer: every answer must find its export already returned with its ID.
TEST_F(AppContextTest, AsyncStartIsAnsweredFromAWorkerAfterItReturned) {
    QZSim_SetLatencyMs(0);
    std::atomic<int> answered_early{0};
    log.on_answer([&](const Received &answer) {
        if (last_call("SDKAppReqStart").result != answer.response.mReqID)
            ++answered_early;
    });
    for (int round = 1; round <= 100; ++round) {
        const int32_t request = SDKAppReqStart(&AnswerLog::callback, context(), 0);
        ASSERT_GT(request, 0);
        ASSERT_TRUE(log.wait_for(static_cast<std::size_t>(round)));
        const Received answer = log.all().back();
        ASSERT_EQ(answer.response.mReqID, request);
        EXPECT_EQ(answer.response.mError, IPC_EC_OK);
        EXPECT_NE(answer.thread, std::this_thread::get_id());
    }
    EXPECT_EQ(answered_early.load(), 0);
}

TEST_F(AppContextTest, StopCancelsPendingRequestsBeforeItsOwnAnswer) {
    for (const int32_t sync : {1, 0}) {
        SCOPED_TRACE(sync ? "sync stop" : "async stop");
        AnswerLog answers;
        ASSERT_GT(SDKAppReqStart(nullptr, nullptr, 1), 0);
        QZSim_SetLatencyMs(kNeverMs);
        std::vector<int32_t> starts;
        for (int i = 0; i < 3; ++i)
            starts.push_back(SDKAppReqStart(&AnswerLog::callback, &answers, 0));
        ASSERT_EQ(QZSim_PendingCount(), 3);

        const int32_t stop = SDKAppReqStop(&AnswerLog::callback, &answers, sync);
        ASSERT_GT(stop, 0);
        if (sync) {
            EXPECT_EQ(answers.size(), 4u); // all of them before the return
            EXPECT_EQ(QZSim_ThreadCount(), 0);
        }
        ASSERT_TRUE(answers.wait_for(4));
        const auto got = answers.all();
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(got[i].response.mReqID, starts[i]);
            EXPECT_EQ(got[i].response.mError, IPC_EC_CANCELED);
            EXPECT_EQ(got[i].request_type, QZSIM_REQ_APP_START);
        }
        EXPECT_EQ(got[3].response.mReqID, stop);
        EXPECT_EQ(got[3].response.mError, IPC_EC_OK);
        EXPECT_EQ(got[3].request_type, QZSIM_REQ_APP_STOP);
        EXPECT_EQ(got[3].thread == std::this_thread::get_id(), sync != 0);
        EXPECT_TRUE(eventually([] { return QZSim_ThreadCount() == 0; }));
        EXPECT_EQ(QZSim_WaitIdle(0), 0);
    }
}

TEST_F(AppContextTest, StopWithoutStartIsRefusedWithoutAnswer) {
    EXPECT_EQ(SDKAppReqStop(&AnswerLog::callback, context(), 1), IPC_EC_GENERAL);
    EXPECT_EQ(SDKAppReqStop(&AnswerLog::callback, context(), 0), IPC_EC_GENERAL);
    ASSERT_GT(SDKAppReqStart(nullptr, nullptr, 1), 0);
    ASSERT_GT(SDKAppReqStop(nullptr, nullptr, 1), 0);
    EXPECT_EQ(SDKAppReqStop(&AnswerLog::callback, context(), 1), IPC_EC_GENERAL);
    EXPECT_EQ(QZSim_WaitIdle(0), 0);
    EXPECT_EQ(log.size(), 0u);
}

// A stop drops every queued task, the delivery task of an earlier async
// stop included: its answers must still come, once, and first.
TEST_F(AppContextTest, AStopDeliversTheAnswersOfAnEarlierStopWhoseTaskItDropped) {
    QZSim_SetLatencyMs(0);
    std::mutex mutex;
    std::condition_variable changed;
    bool blocking = false, released = false;
    // The first answer holds the app lane, so the stops' tasks queue behind it.
    AnswerLog blocker;
    blocker.on_answer([&](const Received &) {
        std::unique_lock<std::mutex> lock(mutex);
        blocking = true;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
    });
    ASSERT_GT(SDKAppReqStart(&AnswerLog::callback, &blocker, 0), 0);
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, kWaitLimit, [&] { return blocking; }));
    }
    const int32_t first = SDKAppReqStop(&AnswerLog::callback, context(), 0);
    ASSERT_GT(SDKAppReqStart(nullptr, nullptr, 1), 0);
    const int32_t second = SDKAppReqStop(&AnswerLog::callback, context(), 0);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
    }
    changed.notify_all();
    ASSERT_TRUE(log.wait_for(2));
    ASSERT_EQ(QZSim_WaitIdle(static_cast<int32_t>(kWaitLimit.count())), 0);
    const auto answers = log.all();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].response.mReqID, first);
    EXPECT_EQ(answers[1].response.mReqID, second);
    EXPECT_NE(answers[0].thread, std::this_thread::get_id());
}

TEST_F(AppContextTest, AStartThatCannotMakeItsThreadsLeavesNothingBehind) {
    ASSERT_TRUE(eventually([] { return QZSim_ThreadCount() == 0; })); // an earlier test's stop may still drain
    orvane::sim::Scheduler &scheduler = orvane::sim::simulator().scheduler;
    int made = 0;
    scheduler.set_thread_maker([&](std::function<void()> body) {
        if (++made == 2)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        return std::thread(std::move(body));
    });
    EXPECT_EQ(SDKAppReqStart(&AnswerLog::callback, context(), 1), IPC_EC_GENERAL);
    scheduler.set_thread_maker(nullptr);
    EXPECT_EQ(made, 2);
    EXPECT_EQ(QZSim_ThreadCount(), 0);
    EXPECT_EQ(log.size(), 0u);
    EXPECT_EQ(SDKAppReqStop(nullptr, nullptr, 1), IPC_EC_GENERAL) << "nothing was started";
    EXPECT_EQ(SDKReqConnectDev(SDKCreateDevice(), nullptr, nullptr), IPC_EC_GENERAL);
    ASSERT_GT(SDKAppReqStart(nullptr, nullptr, 1), 0);
    EXPECT_EQ(QZSim_ThreadCount(), 2);
}

// A callback may call back into the SDK from the thread that delivers it,
// a worker included, which must not wait for itself.
TEST_F(AppContextTest, CallbacksMayStopAndRestartTheApp) {
    QZSim_SetLatencyMs(0);
    std::atomic<int32_t> stop_from_worker{0};
    log.on_answer([&](const Received &answer) {
        if (answer.request_type == QZSIM_REQ_APP_START)
            stop_from_worker = SDKAppReqStop(nullptr, nullptr, 1);
    });
    ASSERT_GT(SDKAppReqStart(&AnswerLog::callback, context(), 0), 0);
    ASSERT_TRUE(eventually([&] { return stop_from_worker.load() != 0; }));
    EXPECT_GT(stop_from_worker.load(), 0);
    EXPECT_TRUE(eventually([] { return QZSim_ThreadCount() == 0; }));

    // The answer of an async stop restarts the app from the last worker.
    AnswerLog restarted;
    log.on_answer([&](const Received &answer) {
        if (answer.request_type == QZSIM_REQ_APP_STOP)
            SDKAppReqStart(&AnswerLog::callback, &restarted, 0);
    });
    ASSERT_GT(SDKAppReqStart(nullptr, nullptr, 1), 0);
    ASSERT_GT(SDKAppReqStop(&AnswerLog::callback, context(), 0), 0);
    ASSERT_TRUE(restarted.wait_for(1));
    EXPECT_EQ(restarted.all()[0].response.mError, IPC_EC_OK);
    EXPECT_EQ(QZSim_ThreadCount(), 2);
    ASSERT_GT(SDKAppReqStop(nullptr, nullptr, 1), 0);
    EXPECT_TRUE(eventually([] { return QZSim_ThreadCount() == 0; }));
}

} // namespace
