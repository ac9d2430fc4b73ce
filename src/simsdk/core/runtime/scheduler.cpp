#include "core/runtime/scheduler.h"

#include <algorithm>
#include <exception>
#include <new>

#include "core/runtime/boundary.h"
#include "core/runtime/platform.h"

namespace orvane::sim {

namespace {
thread_local bool t_on_worker = false;
thread_local const void *t_pool = nullptr; // the scheduler whose worker the calling thread is
thread_local void *t_worker = nullptr;       // and its entry there

std::thread plain_thread(std::function<void()> body) { return std::thread(std::move(body)); }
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
        run.owner_.running_.erase(run.lane_);
        run.owner_.retiring_.erase(run.lane_);
        run.owner_.changed_.notify_all();
    }

    Scheduler &owner_;
    Lane lane_;
    platform::FrameExit exit_;
};

// Enters the calling thread's wait in the graph of waits for as long as it
// is blocked (constructed and destroyed with the lock held). A worker of the
// serving generation counts as blocked, and an extra worker is made when
// fewer than kWorkers would serve otherwise; if none can be made, the pool
// serves with fewer.
class Scheduler::Blocked {
public:
    Blocked(Scheduler &owner, const Wait &wait)
        : owner_(owner), worker_(t_pool == &owner ? static_cast<Worker *>(t_worker) : nullptr) {
        owner_.waits_[std::this_thread::get_id()] = &wait;
        if (worker_ == nullptr || worker_->generation != owner_.generation_) return;
        worker_->blocked = true;
        if ((owner_.accepting_ || owner_.draining_) && !owner_.exiting_ && owner_.serving_locked() < kWorkers) {
            owner_.spawn_locked();
        }
    }
    Blocked(const Blocked &) = delete;
    Blocked &operator=(const Blocked &) = delete;
    ~Blocked() {
        owner_.waits_.erase(std::this_thread::get_id());
        if (worker_ != nullptr) worker_->blocked = false;
        owner_.changed_.notify_all(); // a surplus worker may end now
    }

private:
    Scheduler &owner_;
    Worker *worker_;
};

Scheduler::~Scheduler() { join_retired(retire()); }

bool Scheduler::start() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (exiting_) return false;
    const bool was_accepting = accepting_, was_draining = draining_;
    accepting_ = true;
    draining_ = false;
    int live = 0;
    for (const Worker &worker : workers_) {
        if (worker.generation == generation_ && !worker.ended) ++live;
    }
    std::vector<std::thread::id> made;
    for (; live < kWorkers; ++live) {
        Worker *entry = spawn_locked();
        if (entry != nullptr) {
            made.push_back(entry->thread.get_id());
            continue;
        }
        // Nothing of this start stays: its threads end and are joined.
        accepting_ = was_accepting;
        draining_ = was_draining;
        for (Worker &worker : workers_) {
            if (std::find(made.begin(), made.end(), worker.thread.get_id()) != made.end()) worker.dismissed = true;
        }
        changed_.notify_all();
        changed_.wait(lock, [&] {
            return std::none_of(workers_.begin(), workers_.end(), [&](const Worker &worker) {
                return !worker.ended && std::find(made.begin(), made.end(), worker.thread.get_id()) != made.end();
            });
        });
        std::list<Worker> ended = take_ended();
        lock.unlock();
        join_all(ended);
        return false;
    }
    return true;
}

bool Scheduler::post(Lane lane, Clock::time_point due, std::function<void()> task,
                     std::shared_ptr<const ReleaseGate> gate) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!accepting_) return false;
    const bool held_back = gate && !gate->is_open();
    // Workers only look at each lane's earliest task, and gate_opened() wakes
    // them for a task held back: others change nothing for them.
    if (queue_.push(due, Task{lane, std::move(task), std::move(gate)}) && !held_back) changed_.notify_all();
    return true;
}

// Dropped tasks are destroyed after the lock is released (declared before
// it): their captures may be anything.
void Scheduler::cancel_lane(Lane lane) {
    Queue::Tasks dropped;
    std::lock_guard<std::mutex> lock(mutex_);
    dropped = queue_.take_lane(lane);
}

void Scheduler::mark_retiring(Lane lane) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (running_.count(lane) != 0) retiring_.insert(lane);
}

bool Scheduler::is_retiring(Lane lane) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return retiring_.count(lane) != 0;
}

bool Scheduler::wait_lane_idle(Lane lane) {
    reap(); // extra workers of earlier waits
    std::unique_lock<std::mutex> lock(mutex_);
    // Nothing to wait for: the workers are left asleep (a wait's end wakes them).
    if (running_.count(lane) == 0) return true;
    Wait wait;
    wait.lane = lane;
    const std::thread::id me = std::this_thread::get_id();
    for (std::thread::id target : waited_for_locked(wait, me)) {
        if (waits_for_locked(target, me)) return false;
    }
    Blocked blocked(*this, wait);
    changed_.wait(lock, [&] { return exiting_ || running_.count(lane) == 0; });
    return true;
}

void Scheduler::drain(Lane lane, std::function<void()> last, std::shared_ptr<const ReleaseGate> gate) {
    Queue::Tasks dropped;
    std::lock_guard<std::mutex> lock(mutex_);
    dropped = queue_.take_all();
    if (exiting_) return;
    queue_.push(Clock::now(), Task{lane, std::move(last), std::move(gate)});
    accepting_ = false;
    draining_ = true;
    changed_.notify_all();
}

uint64_t Scheduler::retire() {
    Queue::Tasks dropped;
    std::lock_guard<std::mutex> lock(mutex_);
    dropped = queue_.take_all();
    accepting_ = false;
    draining_ = false;
    changed_.notify_all();
    return generation_++;
}

void Scheduler::join_retired(uint64_t generation) {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        Wait wait;
        wait.generation = generation;
        const std::thread::id me = std::this_thread::get_id();
        for (std::thread::id target : waited_for_locked(wait, me)) {
            if (waits_for_locked(target, me)) wait.excused.insert(target);
        }
        Blocked blocked(*this, wait);
        changed_.wait(lock, [&] { return exiting_ || waited_for_locked(wait, me).empty(); });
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
    Queue::Tasks dropped;
    std::list<Worker> ended;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        dropped = queue_.take_all();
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

void Scheduler::set_thread_maker(ThreadMaker maker) {
    std::lock_guard<std::mutex> lock(mutex_);
    make_thread_ = maker ? std::move(maker) : ThreadMaker(plain_thread);
}

void Scheduler::before_fork() { mutex_.lock(); }

void Scheduler::after_fork_in_parent() { mutex_.unlock(); }

// Only the forking thread lives on in the child: the lock and the condition
// are made anew (the copied ones may count waiters that do not exist here),
// and what referred to the parent's threads and objects is left unreleased.
void Scheduler::after_fork_in_child() {
    new (&mutex_) std::mutex;
    new (&changed_) std::condition_variable;
    new std::list<Worker>(std::move(workers_)); // destroying a joinable std::thread would end the process
    queue_.forget_all();
    workers_.clear();
    running_.clear();
    retiring_.clear();
    waits_.clear();
    accepting_ = false;
    draining_ = false;
    ++generation_;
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
        Task task = queue_.take(next);
        running_[task.lane] = std::this_thread::get_id();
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

// A worker of the serving generation also ends when more than kWorkers
// serve: an extra one made while a worker was blocked, once it is back.
bool Scheduler::must_end(const Worker &worker) const {
    return exiting_ || worker.generation != generation_ || worker.dismissed || (draining_ && queue_.empty()) ||
           serving_locked() > kWorkers;
}

Scheduler::Worker *Scheduler::spawn_locked() {
    workers_.push_back(Worker{std::thread(), generation_});
    Worker *entry = &workers_.back();
    try {
        entry->thread = (make_thread_ ? make_thread_ : ThreadMaker(plain_thread))([this, entry] { worker_main(entry); });
    } catch (const std::exception &) {
        workers_.pop_back(); // an entry without a thread would never end
        return nullptr;
    }
    if (!entry->thread.joinable()) {
        workers_.pop_back();
        return nullptr;
    }
    return entry;
}

int Scheduler::serving_locked() const {
    return static_cast<int>(std::count_if(workers_.begin(), workers_.end(), [&](const Worker &worker) {
        return worker.generation == generation_ && !worker.ended && !worker.blocked && !worker.dismissed;
    }));
}

// The threads `wait` is waiting for now.
std::vector<std::thread::id> Scheduler::waited_for_locked(const Wait &wait, std::thread::id waiter) const {
    std::vector<std::thread::id> threads;
    if (wait.lane != nullptr) {
        const auto it = running_.find(wait.lane);
        if (it != running_.end()) threads.push_back(it->second);
        return threads;
    }
    for (const Worker &worker : workers_) {
        const std::thread::id id = worker.thread.get_id();
        if (!worker.ended && worker.generation <= wait.generation && id != waiter && wait.excused.count(id) == 0) {
            threads.push_back(id);
        }
    }
    return threads;
}

// Whether `from` is `to`, or is blocked waiting, directly or through
// others, for `to`. No wait ever closes a circle, so the walk ends.
bool Scheduler::waits_for_locked(std::thread::id from, std::thread::id to) const {
    std::vector<std::thread::id> todo{from};
    std::set<std::thread::id> seen;
    while (!todo.empty()) {
        const std::thread::id thread = todo.back();
        todo.pop_back();
        if (thread == to) return true;
        if (!seen.insert(thread).second) continue;
        const auto it = waits_.find(thread);
        if (it == waits_.end()) continue;
        for (std::thread::id next : waited_for_locked(*it->second, thread)) todo.push_back(next);
    }
    return false;
}

// The earliest due task whose lane is free and whose gate is open, among
// the lanes' earliest tasks: a lane's later tasks never overtake its
// earliest one, even when that one is held.
Scheduler::Queue::iterator Scheduler::pick_runnable(Clock::time_point now, Clock::time_point &wake_at) {
    for (const auto &head : queue_.heads()) {
        if (Queue::due(head) > now) {
            wake_at = Queue::due(head);
            break;
        }
        const auto it = queue_.find(head);
        const Task &task = it->second;
        if (running_.count(task.lane) != 0 || (task.gate && !task.gate->is_open())) continue;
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

} // namespace orvane::sim
