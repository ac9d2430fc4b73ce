// Timed task queue served by a small pool of worker threads.
//
// Every task belongs to a lane, an opaque key (a device, a player, the app
// context): tasks of one lane never run at the same time and run in the
// order of their due times, so the state of one device or player changes one
// step at a time without a lock of its own. Tasks run with no scheduler lock
// held, so they may call back into the program, and the program back into
// the SDK.
#ifndef QZSIM_CORE_SCHEDULER_H
#define QZSIM_CORE_SCHEDULER_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace qzsim {

using Clock = std::chrono::steady_clock;
using Lane = const void *;

// Holds back the tasks an export posted until that export has returned, so
// that no answer can reach the program before the request's own return value.
class ReleaseGate {
public:
    bool is_open() const { return open_.load(std::memory_order_acquire); }
    void mark_open() { open_.store(true, std::memory_order_release); }

private:
    std::atomic<bool> open_{false};
};

class Scheduler {
public:
    static constexpr int kWorkers = 2;

    Scheduler() = default;
    Scheduler(const Scheduler &) = delete;
    Scheduler &operator=(const Scheduler &) = delete;
    // The simulator's scheduler is never destroyed; others (in tests) end
    // their workers first.
    ~Scheduler();

    // Accepts tasks again and brings the current generation to kWorkers live
    // threads. False once the process exits.
    bool start();

    // False when the scheduler is stopped or draining: the task is dropped.
    bool post(Lane lane, Clock::time_point due, std::function<void()> task,
              std::shared_ptr<const ReleaseGate> gate = nullptr);

    // Drops the queued tasks of `lane`; a running one goes on.
    void cancel_lane(Lane lane);

    // Returns once no task of `lane` runs, at once when called from inside
    // that lane's task (which would otherwise wait for itself).
    void wait_lane_idle(Lane lane);

    // Drops every queued task, queues `last` and refuses further tasks; the
    // workers end once the queue is empty. start() takes them back.
    void drain(Lane lane, std::function<void()> last, std::shared_ptr<const ReleaseGate> gate);

    // Drops every queued task and refuses further ones; the current workers
    // end after their running task. Returns their generation for
    // join_retired().
    uint64_t retire();

    // Joins every worker of `generation` and older, except the calling thread
    // (which ends when its task returns and is joined later).
    void join_retired(uint64_t generation);

    // Joins the workers that have ended.
    void reap();

    // At process exit: drop everything, wake the workers and join those that
    // end within `bound`; the others (stuck in a callback) are detached.
    void shutdown_at_exit(std::chrono::milliseconds bound);

    // Wakes the workers after a ReleaseGate opened.
    void gate_opened();

    int live_threads() const;

    static bool on_worker_thread();

private:
    struct Task {
        Lane lane;
        std::function<void()> run;
        std::shared_ptr<const ReleaseGate> gate;
    };
    using Queue = std::multimap<Clock::time_point, Task>;

    struct Worker {
        std::thread thread;
        uint64_t generation;
        bool ended = false;
    };
    class EndMark;
    class LaneRun;

    void worker_main(Worker *self);
    bool must_end(const Worker &worker) const;
    Queue::iterator pick_runnable(Clock::time_point now, Clock::time_point &wake_at);
    bool others_ended(uint64_t generation) const;
    std::list<Worker> take_ended();
    static void join_all(std::list<Worker> &workers);

    mutable std::mutex mutex_;
    std::condition_variable changed_; // queue, lanes, gates or workers changed
    Queue queue_;
    std::set<Lane> running_; // lanes whose task runs now
    std::list<Worker> workers_; // a list: each worker keeps a pointer to its entry
    uint64_t generation_ = 0;
    bool accepting_ = false;
    bool draining_ = false;
    bool exiting_ = false;
};

} // namespace qzsim

#endif
