// The scheduler's lanes, gates and waits, on a scheduler of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "core/scheduler.h"
#include "core/lane_queue.h"
#include "sim_test_support.h"

using qzsim::Clock;
using qzsim::Lane;
using qzsim::ReleaseGate;
using qzsim::Scheduler;
using qzsim::LaneQueue;
using qzsim::Task;
using simtest::eventually;

namespace {

// A latch a task can block on until the test lets it go.
class Latch {
public:
    void open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        opened_.notify_all();
    }
    void wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        opened_.wait(lock, [&] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

class Order {
public:
    void add(int step) {
        std::lock_guard<std::mutex> lock(mutex_);
        steps_.push_back(step);
    }
    std::vector<int> steps() {
        std::lock_guard<std::mutex> lock(mutex_);
        return steps_;
    }

private:
    std::mutex mutex_;
    std::vector<int> steps_;
};

const char kLanes[2] = {};
const Lane kA = &kLanes[0];
const Lane kB = &kLanes[1];

class SchedulerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(scheduler.start()); }
    Scheduler scheduler; // its destructor retires and joins the workers
};

TEST_F(SchedulerTest, ALanesTasksRunOneAtATimeInDueOrder) {
    Order order;
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    // The lane is held until every task is queued, so that the order shows
    // the queue's and not how fast the test posts.
    Latch queued;
    scheduler.post(kA, Clock::now(), [&] { queued.wait(); });
    const auto now = Clock::now();
    constexpr int kTasks = 40;
    for (int i = 0; i < kTasks; ++i) {
        // Posted in reverse due order, half of them due at the same instant.
        const auto due = now + std::chrono::milliseconds((kTasks - i) / 2);
        scheduler.post(kA, due, [&, i] {
            if (++inside > 1) ++overlaps;
            EXPECT_TRUE(Scheduler::on_worker_thread());
            order.add(i);
            --inside;
        });
    }
    queued.open();
    ASSERT_TRUE(eventually([&] { return order.steps().size() == kTasks; }));
    EXPECT_EQ(overlaps.load(), 0);
    const auto steps = order.steps();
    for (std::size_t i = 1; i < steps.size(); ++i) {
        const int earlier = steps[i - 1], later = steps[i];
        // Later due first; equal due times keep their posting order.
        EXPECT_TRUE((kTasks - earlier) / 2 < (kTasks - later) / 2 ||
                    ((kTasks - earlier) / 2 == (kTasks - later) / 2 && earlier < later))
            << earlier << " before " << later;
    }
    EXPECT_FALSE(Scheduler::on_worker_thread());
}

TEST_F(SchedulerTest, ABlockedLaneHoldsOnlyItsOwnTasks) {
    Latch release;
    Order order;
    scheduler.post(kA, Clock::now(), [&] { release.wait(); order.add(1); });
    scheduler.post(kA, Clock::now(), [&] { order.add(2); });
    scheduler.post(kB, Clock::now(), [&] { order.add(3); });
    ASSERT_TRUE(eventually([&] { return order.steps() == std::vector<int>{3}; }));
    release.open();
    ASSERT_TRUE(eventually([&] { return order.steps().size() == 3; }));
    EXPECT_EQ(order.steps(), (std::vector<int>{3, 1, 2}));
}

TEST_F(SchedulerTest, CancelDropsQueuedTasksAndWaitCoversTheRunningOne) {
    Latch release;
    std::atomic<bool> running{false}, finished{false}, dropped_ran{false};
    std::atomic<bool> waited_inside{false};
    scheduler.post(kA, Clock::now(), [&] {
        running = true;
        release.wait();
        scheduler.wait_lane_idle(kA); // from inside its own lane: no self-wait
        waited_inside = true;
        finished = true;
    });
    scheduler.post(kA, Clock::now(), [&] { dropped_ran = true; });
    ASSERT_TRUE(eventually([&] { return running.load(); }));
    scheduler.cancel_lane(kA);
    std::thread opener([&] { release.open(); });
    scheduler.wait_lane_idle(kA);
    EXPECT_TRUE(finished.load());
    EXPECT_TRUE(waited_inside.load());
    opener.join();
    // Give the dropped task every chance to show up: a task posted after it
    // on the same lane has run.
    std::atomic<bool> marker{false};
    scheduler.post(kA, Clock::now(), [&] { marker = true; });
    ASSERT_TRUE(eventually([&] { return marker.load(); }));
    EXPECT_FALSE(dropped_ran.load());
}

// Two tasks wait for each other's lane: whichever waits second would close
// the circle and returns at once; the first waits until the second's task
// has returned. Meanwhile an extra worker serves the queue.
TEST_F(SchedulerTest, NoWaitClosesACircle) {
    for (int round = 0; round < 50; ++round) {
        std::atomic<bool> in_a{false}, in_b{false}, served{false};
        std::atomic<int> waited_a{-1}, waited_b{-1};
        scheduler.post(kA, Clock::now(), [&] {
            in_a = true;
            eventually([&] { return in_b.load(); });
            waited_a = scheduler.wait_lane_idle(kB) ? 1 : 0;
        });
        scheduler.post(kB, Clock::now(), [&] {
            in_b = true;
            eventually([&] { return in_a.load(); });
            waited_b = scheduler.wait_lane_idle(kA) ? 1 : 0;
        });
        ASSERT_TRUE(eventually([&] { return waited_a.load() >= 0 && waited_b.load() >= 0; }));
        EXPECT_EQ(waited_a.load() + waited_b.load(), 1) << "round " << round;
        scheduler.post(kA, Clock::now(), [&] { served = true; });
        ASSERT_TRUE(eventually([&] { return served.load(); }));
    }
    EXPECT_TRUE(eventually([&] { return scheduler.live_threads() == Scheduler::kWorkers; }));
}

// A task blocked in a wait for a task that waits for the test: another
// worker still runs a third lane's task.
TEST_F(SchedulerTest, AnExtraWorkerServesWhileOneIsBlocked) {
    Latch release;
    std::atomic<bool> b_running{false}, c_ran{false};
    scheduler.post(kB, Clock::now(), [&] {
        b_running = true;
        release.wait();
    });
    ASSERT_TRUE(eventually([&] { return b_running.load(); }));
    scheduler.post(kA, Clock::now(), [&] { scheduler.wait_lane_idle(kB); });
    static const char third = 0;
    scheduler.post(&third, Clock::now(), [&] { c_ran = true; });
    const bool served = eventually([&] { return c_ran.load(); });
    release.open();
    EXPECT_TRUE(served);
    EXPECT_TRUE(eventually([&] { return scheduler.live_threads() == Scheduler::kWorkers; }));
}

TEST_F(SchedulerTest, AGateHoldsItsTaskAndTheLanesLaterOnes) {
    auto gate = std::make_shared<ReleaseGate>();
    Order order;
    scheduler.post(kA, Clock::now(), [&] { order.add(1); }, gate);
    scheduler.post(kA, Clock::now(), [&] { order.add(2); });
    scheduler.post(kB, Clock::now(), [&] { order.add(3); });
    ASSERT_TRUE(eventually([&] { return order.steps() == std::vector<int>{3}; }));
    gate->mark_open();
    scheduler.gate_opened();
    ASSERT_TRUE(eventually([&] { return order.steps().size() == 3; }));
    EXPECT_EQ(order.steps(), (std::vector<int>{3, 1, 2}));
}

TEST_F(SchedulerTest, DrainRunsTheLastTaskThenTheWorkersEnd) {
    std::atomic<bool> dropped_ran{false}, last_ran{false};
    scheduler.post(kA, Clock::now() + std::chrono::hours(1), [&] { dropped_ran = true; });
    scheduler.drain(kB, [&] { last_ran = true; }, nullptr);
    EXPECT_FALSE(scheduler.post(kA, Clock::now(), [] {}));
    ASSERT_TRUE(eventually([&] { return last_ran.load() && scheduler.live_threads() == 0; }));
    EXPECT_FALSE(dropped_ran.load());
    ASSERT_TRUE(scheduler.start());
    EXPECT_EQ(scheduler.live_threads(), Scheduler::kWorkers);
}

// A task that throws, whatever it throws, is dropped: its worker and its
// lane go on. Anything else would end the process from a worker thread.
TEST_F(SchedulerTest, ATaskThatThrowsIsDroppedAndItsLaneGoesOn) {
    Order order;
    const Clock::time_point now = Clock::now();
    scheduler.post(kA, now, [] { throw std::bad_alloc(); });
    scheduler.post(kA, now + std::chrono::milliseconds(1), [] { throw 42; });
    scheduler.post(kA, now + std::chrono::milliseconds(2), [&] { order.add(1); });
    ASSERT_TRUE(eventually([&] { return order.steps().size() == 1; }));
    EXPECT_EQ(scheduler.live_threads(), Scheduler::kWorkers);
}

// A start that can make its first thread but not its second.
Scheduler::ThreadMaker failing_second_thread(int &made) {
    return [&made](std::function<void()> body) {
        if (++made == 2) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        return std::thread(std::move(body));
    };
}

TEST(SchedulerStartTest, AStartThatCannotMakeAThreadLeavesNothingBehind) {
    Scheduler scheduler;
    int made = 0;
    scheduler.set_thread_maker(failing_second_thread(made));
    EXPECT_FALSE(scheduler.start());
    EXPECT_EQ(made, 2);
    EXPECT_EQ(scheduler.live_threads(), 0);
    EXPECT_FALSE(scheduler.post(kA, Clock::now(), [] {})) << "a failed start accepts no tasks";

    scheduler.set_thread_maker(nullptr);
    ASSERT_TRUE(scheduler.start());
    EXPECT_EQ(scheduler.live_threads(), Scheduler::kWorkers);
    // While the workers run, a failed top-up leaves them serving.
    std::atomic<bool> ran{false};
    made = 0;
    scheduler.set_thread_maker(failing_second_thread(made));
    EXPECT_TRUE(scheduler.start()) << "nothing to make";
    EXPECT_TRUE(scheduler.post(kA, Clock::now(), [&] { ran = true; }));
    EXPECT_TRUE(eventually([&] { return ran.load(); }));
}

// The queue's lane index against its due order: only each lane's earliest
// task is offered, never while its lane runs, whatever was posted or taken;
// a lane comes out whole and alone, and the others keep their order.
TEST(LaneQueueTest, EachLaneOffersItsEarliestAndComesOutWhole) {
    static const char lanes[3] = {};
    const auto lane_of = [](int id) -> Lane { return &lanes[id % 3]; };
    // Due later for earlier posts, four at a time due together.
    const Clock::time_point now = Clock::now();
    const Clock::time_point all_due = now + std::chrono::hours(1);
    const auto due_of = [&](int id) { return now + std::chrono::milliseconds((29 - id) / 4); };
    const auto before = [&](int a, int b) { return due_of(a) < due_of(b) || (due_of(a) == due_of(b) && a < b); };
    // A task tells its id by running.
    std::vector<int> ran;
    const auto task = [&](int id, std::shared_ptr<const ReleaseGate> gate = nullptr) {
        return Task{lane_of(id), [&ran, id] { ran.push_back(id); }, std::move(gate)};
    };
    const auto id_of = [&](Task &taken) {
        taken.run();
        return ran.back();
    };
    const auto ids = [&](LaneQueue::Tasks tasks) {
        std::vector<int> out;
        for (auto &entry : tasks) out.push_back(id_of(entry.second));
        return out;
    };
    const std::thread::id runner = std::this_thread::get_id();
    LaneQueue queue;
    std::vector<int> gone; // taken already
    // The ids of `lane` (null: of every lane) still queued, in due order.
    const auto queued = [&](Lane lane) {
        std::vector<int> wanted;
        for (int id = 0; id < 30; ++id) {
            if ((lane == nullptr || lane_of(id) == lane) && std::find(gone.begin(), gone.end(), id) == gone.end()) {
                wanted.push_back(id);
            }
        }
        std::sort(wanted.begin(), wanted.end(), before);
        return wanted;
    };

    // A push says whether its task is now its lane's earliest: only then may
    // it be the one a worker must wake for.
    for (int id = 0; id < 30; ++id) {
        const bool earliest = id < 3 || due_of(id) < due_of(id - 3);
        EXPECT_EQ(queue.push(due_of(id), task(id)), earliest) << id;
    }
    Clock::time_point wake_at = Clock::time_point::max();
    EXPECT_FALSE(queue.start_next(now - std::chrono::milliseconds(1), runner, wake_at));
    EXPECT_EQ(wake_at, due_of(29)) << "the earliest due time";

    // As workers do: the earliest task of a free lane; a lane taken runs
    // until it is finished, and while every lane runs nothing is offered.
    std::set<Lane> running;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 3; ++i) {
            const std::vector<int> left = queued(nullptr);
            const auto expected = std::find_if(left.begin(), left.end(), [&](int id) { return running.count(lane_of(id)) == 0; });
            ASSERT_NE(expected, left.end());
            std::optional<Task> next = queue.start_next(all_due, runner, wake_at);
            ASSERT_TRUE(next);
            gone.push_back(id_of(*next));
            EXPECT_EQ(gone.back(), *expected) << "round " << round;
            EXPECT_EQ(queue.runner(lane_of(gone.back())), runner);
            running.insert(lane_of(gone.back()));
        }
        EXPECT_FALSE(queue.start_next(all_due, runner, wake_at));
        for (Lane lane : running) queue.finish(lane);
        running.clear();
    }
    EXPECT_FALSE(queue.runner(lane_of(0)));

    const std::vector<int> lane_b = ids(queue.take_lane(lane_of(1)));
    EXPECT_EQ(lane_b, queued(lane_of(1)));
    gone.insert(gone.end(), lane_b.begin(), lane_b.end());
    EXPECT_TRUE(queue.take_lane(lane_of(1)).empty());

    // A task due before its lane's head takes its place; a lane taken out
    // starts afresh; a head held back by its gate holds its lane's later
    // tasks and wakes no worker.
    EXPECT_TRUE(queue.push(now - std::chrono::milliseconds(1), task(30)));
    auto gate = std::make_shared<ReleaseGate>();
    EXPECT_FALSE(queue.push(now - std::chrono::milliseconds(1), task(31, gate)));
    EXPECT_FALSE(queue.push(now, task(34)));
    std::optional<Task> next = queue.start_next(all_due, runner, wake_at);
    ASSERT_TRUE(next);
    EXPECT_EQ(id_of(*next), 30);
    queue.finish(lane_of(30));
    const std::vector<int> left = queued(nullptr);
    const auto expected = std::find_if(left.begin(), left.end(), [&](int id) { return lane_of(id) != lane_of(31); });
    ASSERT_NE(expected, left.end());
    next = queue.start_next(all_due, runner, wake_at);
    ASSERT_TRUE(next);
    gone.push_back(id_of(*next));
    EXPECT_EQ(gone.back(), *expected) << "the gate holds its lane";
    queue.finish(lane_of(gone.back()));
    EXPECT_EQ(ids(queue.take_lane(lane_of(1))), (std::vector<int>{31, 34}));

    // What is left comes out whole, in due order.
    EXPECT_EQ(ids(queue.take_all()), queued(nullptr));
    EXPECT_TRUE(queue.empty());
    EXPECT_FALSE(queue.start_next(all_due, runner, wake_at));
}

} // namespace
