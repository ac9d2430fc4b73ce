#include "core/scheduler.h"

#include <algorithm>

#include "core/boundary.h"

namespace qzsim {

namespace {
thread_local bool t_on_worker = false;
thread_local Lane t_current_lane = nullptr;
} // namespace

// Marks a worker ended under the lock. Also on the way out of a forced unwind
// (a callback that ends its thread), so that joins and thread counts never
// wait for a thread that is gone; dismissed when the worker ends normally.
class Scheduler::EndMark {
public:
    EndMark(Scheduler &owner, Worker *worker) : owner_(owner), worker_(worker) {}
    EndMark(const EndMark &) = delete;
    EndMark &operator=(const EndMark &) = delete;
    ~EndMark() {
        if (worker_ == nullptr) return;
        std::lock_guard<std::mutex> lock(owner_.mutex_);
        mark_locked();
    }
    // The entry may be reaped as soon as the lock is released: touch it no more.
    void mark_locked() {
        worker_->ended = true;
        worker_ = nullptr;
        owner_.changed_.notify_all();
    }

private:
    Scheduler &owner_;
    Worker *worker_;
};

// Keeps a lane marked busy while its task runs, and frees it however the
// task ends.
class Scheduler::LaneRun {
public:
    LaneRun(Scheduler &owner, Lane lane) : owner_(owner), lane_(lane), outer_lane_(t_current_lane) {
        t_current_lane = lane;
    }
    LaneRun(const LaneRun &) = delete;
    LaneRun &operator=(const LaneRun &) = delete;
    ~LaneRun() {
        t_current_lane = outer_lane_;
        std::lock_guard<std::mutex> lock(owner_.mutex_);
        owner_.running_.erase(lane_);
        owner_.changed_.notify_all();
    }

private:
    Scheduler &owner_;
    Lane lane_;
    Lane outer_lane_;
};

Scheduler::~Scheduler() { join_retired(retire()); }

bool Scheduler::start() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (exiting_) return false;
    accepting_ = true;
    draining_ = false;
    int live = 0;
    for (const Worker &worker : workers_) {
        if (worker.generation == generation_ && !worker.ended) ++live;
    }
    for (; live < kWorkers; ++live) {
        workers_.push_back(Worker{std::thread(), generation_});
        Worker *entry = &workers_.back();
        try {
            entry->thread = std::thread([this, entry] { worker_main(entry); });
        } catch (...) {
            workers_.pop_back(); // an entry without a thread would never end
            throw;
        }
    }
    return true;
}

bool Scheduler::post(Lane lane, Clock::time_point due, std::function<void()> task,
                     std::shared_ptr<const ReleaseGate> gate) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!accepting_) return false;
    queue_.emplace(due, Task{lane, std::move(task), std::move(gate)});
    changed_.notify_all();
    return true;
}

// Dropped tasks are destroyed after the lock is released (declared before
// it): their captures may be anything.
void Scheduler::cancel_lane(Lane lane) {
    Queue dropped;
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = queue_.begin(); it != queue_.end();) {
        auto next = std::next(it);
        if (it->second.lane == lane) dropped.insert(queue_.extract(it));
        it = next;
    }
}

void Scheduler::wait_lane_idle(Lane lane) {
    if (t_current_lane == lane) return;
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return exiting_ || running_.count(lane) == 0; });
}

void Scheduler::drain(Lane lane, std::function<void()> last, std::shared_ptr<const ReleaseGate> gate) {
    Queue dropped;
    std::lock_guard<std::mutex> lock(mutex_);
    dropped.swap(queue_);
    if (exiting_) return;
    queue_.emplace(Clock::now(), Task{lane, std::move(last), std::move(gate)});
    accepting_ = false;
    draining_ = true;
    changed_.notify_all();
}

uint64_t Scheduler::retire() {
    Queue dropped;
    std::lock_guard<std::mutex> lock(mutex_);
    dropped.swap(queue_);
    accepting_ = false;
    draining_ = false;
    changed_.notify_all();
    return generation_++;
}

void Scheduler::join_retired(uint64_t generation) {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return exiting_ || others_ended(generation); });
    }
    reap();
}

void Scheduler::reap() {
    std::list<Worker> ended;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ended = take_ended();
    }
    join_all(ended);
}

void Scheduler::shutdown_at_exit(std::chrono::milliseconds bound) {
    Queue dropped;
    std::list<Worker> ended;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        dropped.swap(queue_);
        exiting_ = true;
        accepting_ = false;
        changed_.notify_all();
        changed_.wait_for(lock, bound, [&] { return others_ended(UINT64_MAX); });
        ended = take_ended();
        // Their entries stay: a stuck worker may come back and mark itself.
        for (Worker &worker : workers_) {
            if (worker.thread.joinable() && worker.thread.get_id() != std::this_thread::get_id()) {
                worker.thread.detach();
            }
        }
    }
    join_all(ended);
}

void Scheduler::gate_opened() {
    // Taking the lock orders the wake-up after any worker that has just
    // found the gate closed and is about to wait.
    std::lock_guard<std::mutex> lock(mutex_);
    changed_.notify_all();
}

int Scheduler::live_threads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(std::count_if(workers_.begin(), workers_.end(),
                                          [](const Worker &worker) { return !worker.ended; }));
}

bool Scheduler::on_worker_thread() { return t_on_worker; }

// A forced unwind (a callback that ends its thread) passes through to the
// thread's start (see boundary.h); the guards tidy up.
void Scheduler::worker_main(Worker *self) {
    t_on_worker = true;
    EndMark end(*this, self);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (must_end(*self)) {
            end.mark_locked();
            return;
        }
        Clock::time_point wake_at = Clock::time_point::max();
        auto next = pick_runnable(Clock::now(), wake_at);
        if (next == queue_.end()) {
            if (wake_at == Clock::time_point::max()) {
                changed_.wait(lock);
            } else {
                changed_.wait_until(lock, wake_at);
            }
            continue;
        }
        Task task = std::move(next->second);
        queue_.erase(next);
        running_.insert(task.lane);
        lock.unlock();
        {
            LaneRun lane_run(*this, task.lane);
            std::function<void()> run = std::move(task.run);
            // A task that fails (out of memory) is dropped; the lane goes on.
            contain(run);
        }
        lock.lock();
    }
}

bool Scheduler::must_end(const Worker &worker) const {
    return exiting_ || worker.generation != generation_ || (draining_ && queue_.empty());
}

// The earliest due task whose lane is free and whose gate is open. A lane's
// later tasks never overtake its earliest one, even when that one is held.
Scheduler::Queue::iterator Scheduler::pick_runnable(Clock::time_point now, Clock::time_point &wake_at) {
    std::vector<Lane> held;
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
        const Task &task = it->second;
        if (std::find(held.begin(), held.end(), task.lane) != held.end()) continue;
        if (it->first > now) {
            wake_at = it->first;
            break;
        }
        if (running_.count(task.lane) != 0 || (task.gate && !task.gate->is_open())) {
            held.push_back(task.lane);
            continue;
        }
        return it;
    }
    return queue_.end();
}

bool Scheduler::others_ended(uint64_t generation) const {
    const std::thread::id me = std::this_thread::get_id();
    return std::all_of(workers_.begin(), workers_.end(), [&](const Worker &worker) {
        return worker.ended || worker.generation > generation || worker.thread.get_id() == me;
    });
}

std::list<Scheduler::Worker> Scheduler::take_ended() {
    std::list<Worker> ended;
    for (auto it = workers_.begin(); it != workers_.end();) {
        auto next = std::next(it);
        if (it->ended) ended.splice(ended.end(), workers_, it);
        it = next;
    }
    return ended;
}

void Scheduler::join_all(std::list<Worker> &workers) {
    for (Worker &worker : workers) {
        if (worker.thread.joinable()) worker.thread.join();
    }
}

} // namespace qzsim
