// The scheduler's queued tasks: in due order, equal due times in posting
// order, and indexed by lane, so that dropping one lane's tasks (a device or
// a player being deleted) costs what that lane has queued, not what every
// lane has.
#ifndef QZSIM_CORE_TASK_QUEUE_H
#define QZSIM_CORE_TASK_QUEUE_H

#include <chrono>
#include <cstdint>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>

namespace qzsim {

using Clock = std::chrono::steady_clock;
using Lane = const void *;

// `Task` has a member `lane`. Not thread-safe: the scheduler's lock guards it.
template <class Task>
class TaskQueue {
public:
    using Slot = std::pair<Clock::time_point, uint64_t>; // due time, then posting order
    // Tasks taken out come back in this form, for the caller to destroy once
    // unlocked: their captures may be anything.
    using Tasks = std::map<Slot, Task>;
    using iterator = typename Tasks::iterator;

    // If memory runs out, nothing is queued and `task` is left as it was.
    void push(Clock::time_point due, Task &&task) {
        const Slot slot{due, next_serial_++};
        const Lane lane = task.lane;
        try {
            by_lane_[lane].insert(slot);
            tasks_.emplace(slot, std::move(task));
        } catch (...) {
            unindex(lane, slot);
            throw;
        }
    }

    iterator begin() { return tasks_.begin(); }
    iterator end() { return tasks_.end(); }
    bool empty() const { return tasks_.empty(); }
    static Clock::time_point due(iterator it) { return it->first.first; }

    Task take(iterator it) {
        unindex(it->second.lane, it->first);
        Task task = std::move(it->second);
        tasks_.erase(it);
        return task;
    }

    Tasks take_lane(Lane lane) {
        Tasks taken;
        const auto found = by_lane_.find(lane);
        if (found == by_lane_.end()) return taken;
        for (const Slot &slot : found->second) taken.insert(tasks_.extract(slot));
        by_lane_.erase(found);
        return taken;
    }

    Tasks take_all() {
        Tasks taken;
        taken.swap(tasks_);
        by_lane_.clear();
        return taken;
    }

    // In a forked child: the tasks refer to the parent's objects and are
    // forgotten, never destroyed.
    void forget_all() {
        new Tasks(std::move(tasks_));
        tasks_.clear();
        by_lane_.clear();
    }

private:
    void unindex(Lane lane, const Slot &slot) {
        const auto found = by_lane_.find(lane);
        if (found == by_lane_.end()) return;
        found->second.erase(slot);
        if (found->second.empty()) by_lane_.erase(found);
    }

    Tasks tasks_;
    std::unordered_map<Lane, std::set<Slot>> by_lane_; // the slots of each lane's queued tasks
    uint64_t next_serial_ = 0;
};

} // namespace qzsim

#endif
