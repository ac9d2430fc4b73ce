// The scheduler's queued tasks: in due order, equal due times in posting
// order, and indexed by lane. Only a lane's earliest task may run next, so
// choosing one looks at one task per lane, however many each has queued; and
// dropping one lane's tasks (a device or a player being deleted) costs what
// that lane has queued, not what every lane has.
#ifndef QZSIM_CORE_TASK_QUEUE_H
#define QZSIM_CORE_TASK_QUEUE_H

#include <chrono>
#include <cstdint>
#include <iterator>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>

namespace orvane::sim {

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

    // True when the task is now its lane's earliest. If memory runs out,
    // nothing is queued and `task` is left as it was.
    bool push(Clock::time_point due, Task &&task) {
        const Slot slot{due, next_serial_++};
        const Lane lane = task.lane;
        std::set<Slot> &slots = by_lane_[lane];
        const bool heads_lane = slots.empty() || slot < *slots.begin();
        try {
            slots.insert(slot);
            if (heads_lane) heads_.insert(slot);
            tasks_.emplace(slot, std::move(task));
        } catch (...) {
            if (heads_lane) heads_.erase(slot);
            slots.erase(slot);
            if (slots.empty()) by_lane_.erase(lane);
            throw;
        }
        if (heads_lane && slots.size() > 1) heads_.erase(*std::next(slots.begin())); // the lane's former head
        return heads_lane;
    }

    bool empty() const { return tasks_.empty(); }
    // Each lane's earliest task, in due order.
    const std::set<Slot> &heads() const { return heads_; }
    static Clock::time_point due(const Slot &slot) { return slot.first; }
    iterator find(const Slot &slot) { return tasks_.find(slot); }
    iterator end() { return tasks_.end(); }

    // Allocates nothing, so a worker never fails to take the task it chose.
    Task take(iterator it) {
        const Slot slot = it->first;
        const auto lane = by_lane_.find(it->second.lane);
        std::set<Slot> &slots = lane->second;
        const bool was_head = *slots.begin() == slot;
        slots.erase(slot);
        if (was_head) {
            auto node = heads_.extract(slot); // reused for the lane's next head
            if (!slots.empty()) {
                node.value() = *slots.begin();
                heads_.insert(std::move(node));
            }
        }
        if (slots.empty()) by_lane_.erase(lane);
        Task task = std::move(it->second);
        tasks_.erase(it);
        return task;
    }

    Tasks take_lane(Lane lane) {
        Tasks taken;
        const auto found = by_lane_.find(lane);
        if (found == by_lane_.end()) return taken;
        heads_.erase(*found->second.begin());
        for (const Slot &slot : found->second) taken.insert(tasks_.extract(slot));
        by_lane_.erase(found);
        return taken;
    }

    Tasks take_all() {
        Tasks taken;
        taken.swap(tasks_);
        by_lane_.clear();
        heads_.clear();
        return taken;
    }

    // In a forked child: the tasks refer to the parent's objects and are
    // forgotten, never destroyed.
    void forget_all() {
        new Tasks(std::move(tasks_));
        tasks_.clear();
        by_lane_.clear();
        heads_.clear();
    }

private:
    Tasks tasks_;
    std::unordered_map<Lane, std::set<Slot>> by_lane_; // the slots of each lane's tasks; no lane without one
    std::set<Slot> heads_;                              // the first slot of each lane in by_lane_
    uint64_t next_serial_ = 0;
};

} // namespace orvane::sim

#endif
