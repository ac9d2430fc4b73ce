// Timed task queue served by a small pool of worker threads.
//
// Every task belongs to a lane (lane_queue.h): tasks of one lane never run
// at the same time and run in the order of their due times, so the state of
// one device or player changes one step at a time without a lock of its own.
// Tasks run with no scheduler lock held, so they may call back into the
// program, and the program back into the SDK.
//
// Waits. A delete waits until its lane's running task has returned, and a
// synchronous stop until the workers it retired have ended. The scheduler
// keeps who waits for whom (waits.h) and never lets a wait close a circle:
// that one wait returns at once, while the thread it would have waited for
// is itself blocked in a wait of its own, inside a callback it was called
// from. Every other wait goes on to its end. While a worker is blocked in a
// wait, an extra worker serves the queue, so that kWorkers unblocked threads
// always do.
#ifndef QZSIM_CORE_SCHEDULER_H
#define QZSIM_CORE_SCHEDULER_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "core/lane_queue.h"
#include "core/waits.h"
#include "core/workers.h"

namespace qzsim {

class Scheduler {
public:
    static constexpr int kWorkers = 2;

    Scheduler();
    Scheduler(const Scheduler &) = delete;
    Scheduler &operator=(const Scheduler &) = delete;
    // The simulator's scheduler is never destroyed; others (in tests) end
    // their workers first.
    ~Scheduler();

    // Accepts tasks again and brings the current generation to kWorkers live
    // threads. False once the process exits, and when a thread cannot be
    // made: then the threads this start made have ended and are joined, and
    // the scheduler accepts, drains or refuses tasks as it did before.
    bool start();

    // False when the scheduler is stopped or draining: the task is dropped.
    bool post(Lane lane, Clock::time_point due, std::function<void()> task,
              std::shared_ptr<const ReleaseGate> gate = nullptr);

    // Drops the queued tasks of `lane`; a running one goes on.
    void cancel_lane(Lane lane);

    // The object `lane` serves is gone (called with the owner's lock held,
    // as it is unregistered): while the lane's running task, if any, goes on,
    // is_retiring() tells a second delete of the object to wait for it too.
    void mark_retiring(Lane lane);
    bool is_retiring(Lane lane) const;

    // Returns true once no task of `lane` runs. Returns false at once when
    // the wait would close a circle (see above): the lane's task runs on the
    // calling thread, or on one that waits, directly or through others, for
    // the calling thread.
    bool wait_lane_idle(Lane lane);

    // Drops every queued task, queues `last` and refuses further tasks; the
    // workers end once the queue is empty. start() takes them back.
    void drain(Lane lane, std::function<void()> last, std::shared_ptr<const ReleaseGate> gate);

    // Drops every queued task and refuses further ones; the current workers
    // end after their running task. Returns their generation for
    // join_retired().
    uint64_t retire();

    // Joins every worker of `generation` and older, except the calling thread
    // and those that wait, directly or through others, for the calling thread
    // (they end when their task returns and are joined later).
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

    // Makes the worker threads; std::thread by default. For tests, which
    // make it fail.
    using ThreadMaker = Workers::ThreadMaker;
    void set_thread_maker(ThreadMaker maker);

    // Around fork(): the prepare step takes the lock, so that no thread holds
    // it as the process is copied, and the parent lets it go. In the child
    // none of the parent's workers exist: their entries and queued tasks are
    // forgotten (never destroyed: they refer to objects of the parent), and
    // the scheduler refuses tasks until start().
    void before_fork();
    void after_fork_in_parent();
    void after_fork_in_child();

private:
    // What the scheduler does with tasks. Exiting is for good.
    enum class Mode { Refusing, Accepting, Draining, Exiting };
    // Why a worker ends; see exit_rule_locked().
    enum class ExitRule { None, Exiting, Retired, Dismissed, Drained, Surplus };
    class EndMark;
    class LaneRun;
    class Blocked;

    void worker_main(Worker *self);
    ExitRule exit_rule_locked(const Worker &worker) const;
    template <class Done>
    void block_locked(std::unique_lock<std::mutex> &lock, const Wait &wait, Done done);

    mutable std::mutex mutex_;
    std::condition_variable changed_; // queue, lanes, gates, waits or workers changed
    LaneQueue lanes_;
    Workers workers_;
    WaitGraph waits_{lanes_, workers_};
    uint64_t generation_ = 0; // of the workers that serve now
    Mode mode_ = Mode::Refusing;
};

} // namespace qzsim

#endif
