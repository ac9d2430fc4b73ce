/*
 * Tells whether a wait would deadlock by walking from the threads it targets along the waits
 * already entered. Targets are not stored but read from the lanes and workers at each query, so
 * they follow tasks and workers as these end.
 */
#include "core/waits.h"

namespace qzsim {

std::vector<std::thread::id> WaitGraph::waited_for(const Wait &wait, std::thread::id waiter) const {
    if (wait.lane == nullptr) {
        return workers_.live_up_to(wait.generation, waiter, wait.excused);
    }
    std::vector<std::thread::id> threads;
    if (const auto runner = lanes_.runner(wait.lane)) {
        threads.push_back(*runner);
    }
    return threads;
}

std::set<std::thread::id> WaitGraph::closing_circle(const Wait &wait, std::thread::id waiter) const {
    std::set<std::thread::id> closing;
    for (std::thread::id target : waited_for(wait, waiter)) {
        if (waits_for(target, waiter)) {
            closing.insert(target);
        }
    }
    return closing;
}

// No wait ever closes a circle, so the walk ends.
bool WaitGraph::waits_for(std::thread::id from, std::thread::id to) const {
    std::vector<std::thread::id> todo{from};
    std::set<std::thread::id> seen;
    while (!todo.empty()) {
        const std::thread::id thread = todo.back();
        todo.pop_back();
        // Also true at the start: a callback waiting for its own lane finds itself as runner, with
        // no entry in waits_ needed.
        if (thread == to) {
            return true;
        }
        // Two threads on the walk may wait for the same third one, which is then expanded once.
        if (!seen.insert(thread).second) {
            continue;
        }
        const auto it = waits_.find(thread);
        if (it == waits_.end()) {
            continue;
        }
        for (std::thread::id next : waited_for(*it->second, thread)) {
            todo.push_back(next);
        }
    }
    return false;
}

} // namespace qzsim
