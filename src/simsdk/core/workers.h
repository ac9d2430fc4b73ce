// The scheduler's worker threads, by generation: a stop retires the current
// generation, and its threads end after their running task while a later
// start makes the next one.
//
// Not thread-safe: the scheduler's lock guards it.
#ifndef QZSIM_CORE_WORKERS_H
#define QZSIM_CORE_WORKERS_H

#include <cstdint>
#include <functional>
#include <list>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace qzsim {

struct Worker {
    std::thread thread;
    uint64_t generation;
    bool ended = false;
    bool blocked = false;   // in a wait of an export called from its task
    bool dismissed = false; // made by a start that failed
};

class Workers {
public:
    // Each worker runs `main` with its own entry.
    explicit Workers(std::function<void(Worker *)> main) : main_(std::move(main)) {}

    // Makes the worker threads; std::thread by default.
    using ThreadMaker = std::function<std::thread(std::function<void()>)>;
    void set_thread_maker(ThreadMaker maker);

    // A new worker of `generation`; null when no thread can be made, and
    // then no entry is left.
    Worker *spawn(uint64_t generation);

    int live() const;
    int live(uint64_t generation) const;
    // The workers of `generation` that take tasks: live, not blocked in a
    // wait and not dismissed.
    int serving(uint64_t generation) const;

    // The live workers of `generation` and older, but for `except` and the
    // `excused` ones.
    std::vector<std::thread::id> live_up_to(uint64_t generation, std::thread::id except,
                                            const std::set<std::thread::id> &excused) const;
    bool any_live(const std::vector<std::thread::id> &threads) const;
    bool all_ended_but(std::thread::id caller) const;
    void dismiss(const std::vector<std::thread::id> &threads);

    // The ended workers, for the caller to join once unlocked.
    std::list<Worker> take_ended();
    static void join_all(std::list<Worker> &workers);
    // At process exit: the workers still in a callback are left behind.
    // Their entries stay: such a worker may come back and mark itself.
    void detach_all_but(std::thread::id caller);

    // In a forked child none of the threads exist: their entries are
    // forgotten, never destroyed (destroying a joinable std::thread would end
    // the process).
    void forget_all();

private:
    std::list<Worker> list_; // a list: each worker keeps a pointer to its entry
    std::function<void(Worker *)> main_;
    ThreadMaker make_thread_;
};

} // namespace qzsim

#endif
