// The scheduler's lanes, gates, waits and forks, on a scheduler of the
// test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <csignal>

#include <sys/wait.h>
#include <unistd.h>
#endif

#include "core/lane_queue.h"
#include "core/scheduler.h"
#include "sim_test_support.h"

using qzsim::Clock;
using qzsim::Lane;
using qzsim::ReleaseGate;
using qzsim::LaneQueue;
using qzsim::Scheduler;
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

// Posts a task on `lane` that runs until `release` opens; true once it runs.
bool hold_lane(Scheduler &scheduler, Lane lane, Latch &release) {
    auto running = std::make_shared<std::atomic<bool>>(false);
    scheduler.post(lane, Clock::now(), [running, &release] {
        *running = true;
        release.wait();
    });
    return eventually([&] { return running->load(); });
}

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
    std::atomic<bool> c_ran{false};
    ASSERT_TRUE(hold_lane(scheduler, kB, release));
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

// A stop made from a task (`stopper`, on lanes[0]) while a chain of tasks
// waits for it: the task on lanes[k] waits for lanes[k - 1]. Every worker in
// the chain waits for the stopper, directly or through the others, so the
// join excuses them all and returns while they are still blocked; they end
// once the stopper's task has returned.
TEST_F(SchedulerTest, AStopFromATaskExcusesTheWorkersThatWaitForIt) {
    for (int depth = 1; depth <= 2; ++depth) {
        SCOPED_TRACE(depth);
        static const char lanes[3] = {};
        std::atomic<bool> started[3] = {}, joined{false};
        std::atomic<int> waited[3] = {{-1}, {-1}, {-1}};
        std::atomic<int> returned_before_join{0};
        scheduler.post(&lanes[0], Clock::now(), [&] {
            started[0] = true;
            // Each waiter blocked in its wait has an extra worker made.
            eventually([&] { return scheduler.live_threads() == Scheduler::kWorkers + depth; });
            scheduler.join_retired(scheduler.retire());
            for (int k = 1; k <= depth; ++k) returned_before_join += waited[k].load() >= 0 ? 1 : 0;
            joined = true;
        });
        for (int k = 1; k <= depth; ++k) {
            scheduler.post(&lanes[k], Clock::now(), [&, k] {
                started[k] = true;
                eventually([&] { return started[k - 1].load(); });
                waited[k] = scheduler.wait_lane_idle(&lanes[k - 1]) ? 1 : 0;
            });
        }
        ASSERT_TRUE(eventually([&] { return joined.load(); }));
        EXPECT_EQ(returned_before_join.load(), 0);
        ASSERT_TRUE(eventually([&] { return scheduler.live_threads() == 0; }));
        for (int k = 1; k <= depth; ++k) {
            EXPECT_EQ(waited[k].load(), 1) << "the wait on lanes[" << k - 1 << "] went on to its end";
        }
        scheduler.reap();
        ASSERT_TRUE(scheduler.start());
    }
}

// A stop made from a task joins the retired workers that do not wait for it:
// one busy in its task, and one blocked in a wait for that task.
TEST_F(SchedulerTest, AStopFromATaskJoinsTheWorkersThatDoNotWaitForIt) {
    static const char kC = 0;
    Latch release;
    std::atomic<bool> c_running{false}, c_done{false}, a_done{false}, stopping{false}, joined{false};
    std::atomic<bool> done_at_join{false};
    scheduler.post(&kC, Clock::now(), [&] {
        c_running = true;
        release.wait();
        c_done = true;
    });
    ASSERT_TRUE(eventually([&] { return c_running.load(); }));
    scheduler.post(kA, Clock::now(), [&] {
        scheduler.wait_lane_idle(&kC);
        a_done = true;
    });
    ASSERT_TRUE(eventually([&] { return scheduler.live_threads() == Scheduler::kWorkers + 1; }));
    scheduler.post(kB, Clock::now(), [&] {
        const uint64_t retired = scheduler.retire();
        stopping = true;
        scheduler.join_retired(retired);
        done_at_join = c_done.load() && a_done.load();
        joined = true;
    });
    ASSERT_TRUE(eventually([&] { return stopping.load(); }));
    release.open();
    ASSERT_TRUE(eventually([&] { return joined.load(); }));
    EXPECT_TRUE(done_at_join.load());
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

#if !defined(_WIN32)
// A process forked while a worker runs a task, a task is queued behind it
// and another worker is blocked in a wait. The child runs its checks and
// exits with the number of the first that failed: nothing of the parent's
// may be destroyed or run there.
TEST(SchedulerForkTest, AForkedChildForgetsTheParentsWorkAndStartsAfresh) {
    Scheduler scheduler;
    ASSERT_TRUE(scheduler.start());
    Latch release;
    std::atomic<bool> queued_ran{false};
    ASSERT_TRUE(hold_lane(scheduler, kA, release));
    scheduler.post(kA, Clock::now(), [&] { queued_ran = true; });
    scheduler.mark_retiring(kA);
    scheduler.post(kB, Clock::now(), [&] { scheduler.wait_lane_idle(kA); });
    ASSERT_TRUE(eventually([&] { return scheduler.live_threads() == Scheduler::kWorkers + 1; }));

    static const char *const kChecks[] = {
        "no workers",      "tasks refused until a start", "no lane retiring", "no lane running",
        "a start",         "its own workers",             "its task runs",    "the parent's task forgotten",
        "its workers end",
    };
    scheduler.before_fork();
    const pid_t pid = fork();
    if (pid == 0) {
        scheduler.after_fork_in_child();
        std::atomic<bool> ran{false};
        const bool passed[] = {
            scheduler.live_threads() == 0,
            !scheduler.post(kA, Clock::now(), [] {}),
            !scheduler.is_retiring(kA),
            scheduler.wait_lane_idle(kA),
            scheduler.start(),
            scheduler.live_threads() == Scheduler::kWorkers,
            scheduler.post(kA, Clock::now(), [&] { ran = true; }) && eventually([&] { return ran.load(); }),
            !queued_ran.load(),
            (scheduler.join_retired(scheduler.retire()), scheduler.live_threads() == 0),
        };
        static_assert(sizeof(passed) / sizeof(passed[0]) == sizeof(kChecks) / sizeof(kChecks[0]), "one name a check");
        const auto failed = std::find(std::begin(passed), std::end(passed), false);
        _exit(failed == std::end(passed) ? 0 : static_cast<int>(failed - std::begin(passed)) + 1);
    }
    scheduler.after_fork_in_parent();
    ASSERT_NE(pid, -1);
    // The parent goes on as before.
    release.open();
    EXPECT_TRUE(eventually([&] { return queued_ran.load(); }));

    int status = 0;
    const bool exited = eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; });
    if (!exited) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(exited) << "the child hangs";
    ASSERT_TRUE(WIFEXITED(status));
    const int first_failed = WEXITSTATUS(status);
    EXPECT_EQ(first_failed, 0) << "in the child: " << (first_failed > 0 ? kChecks[first_failed - 1] : "");
}
#endif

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
            const auto expected =
                std::find_if(left.begin(), left.end(), [&](int id) { return running.count(lane_of(id)) == 0; });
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
