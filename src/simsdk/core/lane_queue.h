// The scheduler's lanes and their queued tasks.
//
// A lane is an opaque key (a device, a player, the app context). Its tasks
// run one at a time, in the order of their due times (equal due times in
// posting order); a lane's later task never overtakes its earliest one, even
// while a gate holds that one back. The queue is kept in due order and
// indexed by lane: only a lane's earliest task may run next, so choosing one
// looks at one task per lane, however many each has queued; and dropping one
// lane's tasks (a device or a player being deleted) costs what that lane has
// queued, not what every lane has.
//
// Not thread-safe: the scheduler's lock guards it.
#ifndef QZSIM_CORE_LANE_QUEUE_H
#define QZSIM_CORE_LANE_QUEUE_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <unordered_map>
#include <utility>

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

struct Task {
    Lane lane;
    std::function<void()> run;
    std::shared_ptr<const ReleaseGate> gate; // null: never held back
};

class LaneQueue {
public:
    using Slot = std::pair<Clock::time_point, uint64_t>; // due time, then posting order
    // Tasks taken out come back in this form, for the caller to destroy once
    // unlocked: their captures may be anything.
    using Tasks = std::map<Slot, Task>;

    // True when a sleeping worker may have to wake for the task: it is now
    // its lane's earliest and no gate holds it back. If memory runs out,
    // nothing is queued and `task` is left as it was.
    bool push(Clock::time_point due, Task &&task);
    bool empty() const { return tasks_.empty(); }

    // Takes out the earliest due task whose lane is free and whose gate is
    // open, and marks its lane as running on `runner` until finish(). With
    // none, `wake_at` is the earliest due time still to come (or is left as
    // it was). If memory runs out, the task stays queued.
    std::optional<Task> start_next(Clock::time_point now, std::thread::id runner, Clock::time_point &wake_at);
    // The lane's running task has returned, however it ended.
    void finish(Lane lane);
    // The thread running the lane's task; none while the lane is idle.
    std::optional<std::thread::id> runner(Lane lane) const;

    // The object `lane` serves is gone while its task runs: see
    // Scheduler::mark_retiring(). Ends with the running task.
    void mark_retiring(Lane lane);
    bool is_retiring(Lane lane) const { return retiring_.count(lane) != 0; }

    Tasks take_lane(Lane lane);
    Tasks take_all();

    // In a forked child: the tasks refer to the parent's objects and are
    // forgotten, never destroyed; no lane runs.
    void forget_all();

private:
    Tasks tasks_;
    std::unordered_map<Lane, std::set<Slot>> by_lane_; // the slots of each lane's tasks; no lane without one
    std::set<Slot> heads_;                              // the first slot of each lane in by_lane_
    uint64_t next_serial_ = 0;
    std::map<Lane, std::thread::id> running_; // lanes whose task runs now, and on which thread
    std::set<Lane> retiring_;                 // running lanes whose object is gone
};

} // namespace qzsim

#endif
