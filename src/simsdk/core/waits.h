// Who waits for whom among the threads blocked in the scheduler's waits.
//
// A delete waits until its lane's running task has returned, and a
// synchronous stop until the workers it retired have ended. Made from a task
// (a callback calling the SDK), such a wait may be for a thread that itself
// waits, directly or through others, for the caller: two callbacks deleting
// each other's device, or a stop and a delete of the stopping callback's
// device. The graph tells which waits would close such a circle, so that the
// scheduler never lets one.
//
// Not thread-safe: the scheduler's lock guards it, and the lanes and workers
// it reads.
#ifndef QZSIM_CORE_WAITS_H
#define QZSIM_CORE_WAITS_H

#include <cstdint>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "core/lane_queue.h"
#include "core/workers.h"

namespace qzsim {

// What a blocked thread waits for: a lane's running task, or the workers of
// a generation and older (but not those excused).
struct Wait {
    Lane lane = nullptr;
    uint64_t generation = 0;
    std::set<std::thread::id> excused;
};

class WaitGraph {
public:
    WaitGraph(const LaneQueue &lanes, const Workers &workers) : lanes_(lanes), workers_(workers) {}
    WaitGraph(const WaitGraph &) = delete;
    WaitGraph &operator=(const WaitGraph &) = delete;

    // The threads `wait`, made by `waiter`, is waiting for now.
    std::vector<std::thread::id> waited_for(const Wait &wait, std::thread::id waiter) const;
    // Those of them that are `waiter` or wait, directly or through others,
    // for it: waiting for any of them would close a circle.
    std::set<std::thread::id> closing_circle(const Wait &wait, std::thread::id waiter) const;

    // `waiter` is blocked on `wait` (which outlives the entry) until leave().
    void enter(std::thread::id waiter, const Wait &wait) { waits_[waiter] = &wait; }
    void leave(std::thread::id waiter) { waits_.erase(waiter); }
    // In a forked child: none of the blocked threads exist.
    void clear() { waits_.clear(); }

private:
    bool waits_for(std::thread::id from, std::thread::id to) const;

    const LaneQueue &lanes_;
    const Workers &workers_;
    std::map<std::thread::id, const Wait *> waits_; // threads blocked in a wait
};

} // namespace qzsim

#endif
