#include "core/scheduler.h"

#include <list>
#include <new>
#include <utility>
#include <vector>

#include "core/boundary.h"
#include "core/platform.h"

namespace qzsim {

namespace {
thread_local bool t_on_worker = false;
thread_local const void *t_pool = nullptr; // the scheduler whose worker the calling thread is
thread_local Worker *t_worker = nullptr;     // and its entry there
} // namespace

// Marks a worker ended under the lock. Also when a callback ends the thread
// (see platform::FrameExit), so that joins and thread counts never wait for
// a thread that is gone; dismissed when the worker ends normally.
class Scheduler::EndMark {
public:
    EndMark(Scheduler &owner, Worker *worker) : owner_(owner), worker_(worker), exit_(&EndMark::leave, this) {}
    EndMark(const EndMark &) = delete;
    EndMark &operator=(const EndMark &) = delete;
    // The entry may be reaped as soon as the lock is released: touch it no more.
    void mark_locked() {
        worker_->ended = true;
        worker_ = nullptr;
        owner_.changed_.notify_all();
    }

private:
    static void leave(void *self) {
        auto &mark = *static_cast<EndMark *>(self);
        if (mark.worker_ == nullptr) return;
        std::lock_guard<std::mutex> lock(mark.owner_.mutex_);
        mark.mark_locked();
    }

    Scheduler &owner_;
    Worker *worker_;
    platform::FrameExit exit_; // last: leaves first
};

// Keeps a lane marked busy while its task runs, and frees it however the
// task ends, its thread ended inside it included.
class Scheduler::LaneRun {
public:
    LaneRun(Scheduler &owner, Lane lane) : owner_(owner), lane_(lane), exit_(&LaneRun::leave, this) {}
    LaneRun(const LaneRun &) = delete;
    LaneRun &operator=(const LaneRun &) = delete;

private:
    static void leave(void *self) {
        auto &run = *static_cast<LaneRun *>(self);
        std::lock_guard<std::mutex> lock(run.owner_.mutex_);
        run.owner_.lanes_.finish(run.lane_);
        run.owner_.changed_.notify_all();
    }

    Scheduler &owner_;
    Lane lane_;
    platform::FrameExit exit_;
};

// The calling thread's entry in the graph of waits, for as long as it is
// blocked; a worker of the serving generation counts as blocked meanwhile.
// Made and ended with the lock held.
class Scheduler::Blocked {
public:
    Blocked(Scheduler &owner, const Wait &wait) : owner_(owner) {
        owner_.waits_.enter(std::this_thread::get_id(), wait);
        if (t_pool == &owner_ && t_worker->generation == owner_.generation_) {
            worker_ = t_worker;
            worker_->blocked = true;
        }
    }
    Blocked(const Blocked &) = delete;
    Blocked &operator=(const Blocked &) = delete;
    ~Blocked() {
        owner_.waits_.leave(std::this_thread::get_id());
        if (worker_ != nullptr) {
            worker_->blocked = false;
        }
        owner_.changed_.notify_all(); // a surplus worker may end now
    }
    bool blocks_a_serving_worker() const { return worker_ != nullptr; }

private:
    Scheduler &owner_;
    Worker *worker_ = nullptr;
};

Scheduler::Scheduler() : workers_([this](Worker *self) { worker_main(self); }) {}

Scheduler::~Scheduler() { join_retired(retire()); }

bool Scheduler::start() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (mode_ == Mode::Exiting) {
        return false;
    }
    const Mode was = mode_;
    mode_ = Mode::Accepting;
    std::vector<std::thread::id> made;
    for (int live = workers_.live(generation_); live < kWorkers; ++live) {
        Worker *entry = workers_.spawn(generation_);
        if (entry != nullptr) {
            made.push_back(entry->thread.get_id());
            continue;
        }
        // Nothing of this start stays: its threads end and are joined.
        mode_ = was;
        workers_.dismiss(made);
        changed_.notify_all();
        changed_.wait(lock, [&] { return !workers_.any_live(made); });
        std::list<Worker> ended = workers_.take_ended();
        lock.unlock();
        Workers::join_all(ended);
        return false;
    }
    return true;
}

bool Scheduler::post(Lane lane, Clock::time_point due, std::function<void()> task,
                     std::shared_ptr<const ReleaseGate> gate) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (mode_ != Mode::Accepting) {
        return false;
    }
    // Workers only look at each lane's earliest task, and gate_opened() wakes
    // them for a task held back: others change nothing for them.
    if (lanes_.push(due, Task{lane, std::move(task), std::move(gate)})) {
        changed_.notify_all();
    }
    return true;
}

// Dropped tasks are destroyed after the lock is released (declared before
// it): their captures may be anything.
void Scheduler::cancel_lane(Lane lane) {
    LaneQueue::Tasks dropped;
    std::lock_guard<std::mutex> lock(mutex_);
    dropped = lanes_.take_lane(lane);
}

void Scheduler::mark_retiring(Lane lane) {
    std::lock_guard<std::mutex> lock(mutex_);
    lanes_.mark_retiring(lane);
}

bool Scheduler::is_retiring(Lane lane) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lanes_.is_retiring(lane);
}

bool Scheduler::wait_lane_idle(Lane lane) {
    reap(); // extra workers of earlier waits
    std::unique_lock<std::mutex> lock(mutex_);
    // Nothing to wait for: the workers are left asleep (a wait's end wakes them).
    if (!lanes_.runner(lane)) {
        return true;
    }
    Wait wait;
    wait.lane = lane;
    if (!waits_.closing_circle(wait, std::this_thread::get_id()).empty()) {
        return false;
    }
    block_locked(lock, wait, [&] { return !lanes_.runner(lane); });
    return true;
}

void Scheduler::drain(Lane lane, std::function<void()> last, std::shared_ptr<const ReleaseGate> gate) {
    LaneQueue::Tasks dropped;
    std::lock_guard<std::mutex> lock(mutex_);
    dropped = lanes_.take_all();
    if (mode_ == Mode::Exiting) {
        return;
    }
    lanes_.push(Clock::now(), Task{lane, std::move(last), std::move(gate)});
    mode_ = Mode::Draining;
    changed_.notify_all();
}

uint64_t Scheduler::retire() {
    LaneQueue::Tasks dropped;
    std::lock_guard<std::mutex> lock(mutex_);
    dropped = lanes_.take_all();
    if (mode_ != Mode::Exiting) {
        mode_ = Mode::Refusing;
    }
    changed_.notify_all();
    return generation_++;
}

// The workers that wait for the caller are excused: waiting for them would
// close a circle. They are joined by a later reap, once their task returns.
void Scheduler::join_retired(uint64_t generation) {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        const std::thread::id me = std::this_thread::get_id();
        Wait wait;
        wait.generation = generation;
        wait.excused = waits_.closing_circle(wait, me);
        block_locked(lock, wait, [&] { return waits_.waited_for(wait, me).empty(); });
    }
    reap();
}

void Scheduler::reap() {
    std::list<Worker> ended;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ended = workers_.take_ended();
    }
    Workers::join_all(ended);
}

void Scheduler::shutdown_at_exit(std::chrono::milliseconds bound) {
    LaneQueue::Tasks dropped;
    std::list<Worker> ended;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        dropped = lanes_.take_all();
        mode_ = Mode::Exiting;
        changed_.notify_all();
        const std::thread::id me = std::this_thread::get_id();
        changed_.wait_for(lock, bound, [&] { return workers_.all_ended_but(me); });
        ended = workers_.take_ended();
        workers_.detach_all_but(me);
    }
    Workers::join_all(ended);
}

void Scheduler::gate_opened() {
    // Taking the lock orders the wake-up after any worker that has just
    // found the gate closed and is about to wait.
    std::lock_guard<std::mutex> lock(mutex_);
    changed_.notify_all();
}

int Scheduler::live_threads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return workers_.live();
}

bool Scheduler::on_worker_thread() { return t_on_worker; }

void Scheduler::set_thread_maker(ThreadMaker maker) {
    std::lock_guard<std::mutex> lock(mutex_);
    workers_.set_thread_maker(std::move(maker));
}

void Scheduler::before_fork() { mutex_.lock(); }

void Scheduler::after_fork_in_parent() { mutex_.unlock(); }

// Only the forking thread lives on in the child, and it holds the lock from
// before_fork(): it lets the lock go as the parent does. The condition is
// made anew, never destroyed: the copy may count waiters that do not exist
// here, and destroying or notifying it would wait for them. What referred to
// the parent's threads and objects is forgotten.
void Scheduler::after_fork_in_child() {
    new (&changed_) std::condition_variable;
    workers_.forget_all();
    lanes_.forget_all();
    waits_.clear();
    if (mode_ != Mode::Exiting) {
        mode_ = Mode::Refusing;
    }
    ++generation_;
    mutex_.unlock();
}

// A callback that ends its thread leaves worker_main too: unwound (see
// boundary.h) or abandoned (see platform::FrameExit), the guards tidy up.
void Scheduler::worker_main(Worker *self) {
    t_on_worker = true;
    t_pool = this;
    t_worker = self;
    EndMark end(*this, self);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (exit_rule_locked(*self) != ExitRule::None) {
            end.mark_locked();
            return;
        }
        Clock::time_point wake_at = Clock::time_point::max();
        std::optional<Task> task = lanes_.start_next(Clock::now(), std::this_thread::get_id(), wake_at);
        if (!task) {
            if (wake_at == Clock::time_point::max()) {
                changed_.wait(lock);
            } else {
                changed_.wait_until(lock, wake_at);
            }
            continue;
        }
        lock.unlock();
        {
            LaneRun lane_run(*this, task->lane);
            std::function<void()> run = std::move(task->run);
            task.reset();
            // A task that fails (out of memory) is dropped; the lane goes on.
            contain(run);
        }
        lock.lock();
    }
}

// A worker's exit rules, checked before it takes each task; it ends when
//   1. Exiting: the process exits, and nothing more is run;
//   2. Retired: a stop has retired its generation (in a forked child, the
//      worker whose task forked, once that task returns);
//   3. Dismissed: the start that made it failed, and nothing of it stays;
//   4. Drained: a draining queue has run dry, the stop's last task included;
//   5. Surplus: more than kWorkers serve: an extra worker made while another
//      was blocked, once that one is back.
Scheduler::ExitRule Scheduler::exit_rule_locked(const Worker &worker) const {
    if (mode_ == Mode::Exiting) {
        return ExitRule::Exiting;
    }
    if (worker.generation != generation_) {
        return ExitRule::Retired;
    }
    if (worker.dismissed) {
        return ExitRule::Dismissed;
    }
    if (mode_ == Mode::Draining && lanes_.empty()) {
        return ExitRule::Drained;
    }
    if (workers_.serving(generation_) > kWorkers) {
        return ExitRule::Surplus;
    }
    return ExitRule::None;
}

// Blocks the calling thread on `wait` until `done()` or the process exits.
// A serving worker that blocks gets a stand-in when fewer than kWorkers would
// serve otherwise; if none can be made, the pool serves with fewer. It is
// made under the lock: the counts it is decided on hold only there, and the
// new thread waits for the lock before it looks at anything.
template <class Done>
void Scheduler::block_locked(std::unique_lock<std::mutex> &lock, const Wait &wait, Done done) {
    Blocked blocked(*this, wait);
    if (blocked.blocks_a_serving_worker() && (mode_ == Mode::Accepting || mode_ == Mode::Draining) &&
        workers_.serving(generation_) < kWorkers) {
        workers_.spawn(generation_);
    }
    changed_.wait(lock, [&] { return mode_ == Mode::Exiting || done(); });
}

} // namespace qzsim
