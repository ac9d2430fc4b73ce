#include "core/lane_queue.h"

#include <iterator>

namespace qzsim {

bool LaneQueue::push(Clock::time_point due, Task &&task) {
    const Slot slot{due, next_serial_++};
    const Lane lane = task.lane;
    const bool held_back = task.gate && !task.gate->is_open();
    std::set<Slot> &slots = by_lane_[lane];
    const bool heads_lane = slots.empty() || slot < *slots.begin();
    try {
        slots.insert(slot);
        if (heads_lane) {
            heads_.insert(slot);
        }
        tasks_.emplace(slot, std::move(task));
    } catch (...) {
        if (heads_lane) {
            heads_.erase(slot);
        }
        slots.erase(slot);
        if (slots.empty()) {
            by_lane_.erase(lane);
        }
        throw;
    }
    if (heads_lane && slots.size() > 1) {
        heads_.erase(*std::next(slots.begin())); // the lane's former head
    }
    return heads_lane && !held_back;
}

std::optional<Task> LaneQueue::start_next(Clock::time_point now, std::thread::id runner,
                                          Clock::time_point &wake_at) {
    for (const Slot &head : heads_) {
        if (head.first > now) {
            wake_at = head.first;
            break;
        }
        const auto it = tasks_.find(head);
        const Task &candidate = it->second;
        if (running_.count(candidate.lane) != 0 || (candidate.gate && !candidate.gate->is_open())) {
            continue;
        }
        // Only the running mark allocates, and it comes first: if memory
        // runs out, the task stays queued. The head's node is reused for the
        // lane's next head.
        running_[candidate.lane] = runner;
        const auto lane = by_lane_.find(candidate.lane);
        std::set<Slot> &slots = lane->second;
        slots.erase(head);
        auto node = heads_.extract(it->first); // `head` is gone from here on
        if (!slots.empty()) {
            node.value() = *slots.begin();
            heads_.insert(std::move(node));
        }
        if (slots.empty()) {
            by_lane_.erase(lane);
        }
        Task task = std::move(it->second);
        tasks_.erase(it);
        return task;
    }
    return std::nullopt;
}

void LaneQueue::finish(Lane lane) {
    running_.erase(lane);
    retiring_.erase(lane);
}

std::optional<std::thread::id> LaneQueue::runner(Lane lane) const {
    const auto it = running_.find(lane);
    if (it == running_.end()) {
        return std::nullopt;
    }
    return it->second;
}

void LaneQueue::mark_retiring(Lane lane) {
    if (running_.count(lane) != 0) {
        retiring_.insert(lane);
    }
}

LaneQueue::Tasks LaneQueue::take_lane(Lane lane) {
    Tasks taken;
    const auto found = by_lane_.find(lane);
    if (found == by_lane_.end()) {
        return taken;
    }
    heads_.erase(*found->second.begin());
    for (const Slot &slot : found->second) {
        taken.insert(tasks_.extract(slot));
    }
    by_lane_.erase(found);
    return taken;
}

LaneQueue::Tasks LaneQueue::take_all() {
    Tasks taken;
    taken.swap(tasks_);
    by_lane_.clear();
    heads_.clear();
    return taken;
}

void LaneQueue::forget_all() {
    new Tasks(std::move(tasks_));
    tasks_.clear();
    by_lane_.clear();
    heads_.clear();
    running_.clear();
    retiring_.clear();
}

} // namespace qzsim
