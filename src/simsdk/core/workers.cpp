/*
 * Keeps one list entry per worker thread, from spawn() until take_ended() hands it over for
 * joining. The flags in an entry, not the state of its thread, decide what the counts and queries
 * report. Ended workers therefore stay listed, without counting as live, until they are taken out.
 */
#include "core/workers.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <new>
#include <utility>

namespace qzsim {

namespace {

std::thread plain_thread(std::function<void()> body) { return std::thread(std::move(body)); }

bool is_in(const std::vector<std::thread::id> &threads, std::thread::id thread) {
    return std::find(threads.begin(), threads.end(), thread) != threads.end();
}

} // namespace

void Workers::set_thread_maker(ThreadMaker maker) { make_thread_ = std::move(maker); }

Worker *Workers::spawn(uint64_t generation) {
    list_.push_back(Worker{std::thread(), generation});
    Worker *entry = &list_.back();
    try {
        // The new thread may run before this assignment is done, so a worker must not touch its
        // entry until it gets the scheduler's lock, which the caller holds.
        entry->thread = (make_thread_ ? make_thread_ : ThreadMaker(plain_thread))([this, entry] { main_(entry); });
    } catch (const std::exception &) {
        list_.pop_back(); // an entry without a thread would never end
        return nullptr;
    }
    // A maker may also fail by returning an empty thread instead of throwing.
    if (!entry->thread.joinable()) {
        list_.pop_back();
        return nullptr;
    }
    return entry;
}

int Workers::live() const {
    return static_cast<int>(
        std::count_if(list_.begin(), list_.end(), [](const Worker &worker) { return !worker.ended; }));
}

int Workers::live(uint64_t generation) const {
    return static_cast<int>(std::count_if(list_.begin(), list_.end(), [&](const Worker &worker) {
        return worker.generation == generation && !worker.ended;
    }));
}

// With two live workers, one of them blocked, live() gives 2 and this gives 1: the gap an extra
// worker fills.
int Workers::serving(uint64_t generation) const {
    return static_cast<int>(std::count_if(list_.begin(), list_.end(), [&](const Worker &worker) {
        return worker.generation == generation && !worker.ended && !worker.blocked && !worker.dismissed;
    }));
}

// For generation 3 this takes workers of 3 and below; those a later start made as 4 are left out.
std::vector<std::thread::id> Workers::live_up_to(uint64_t generation, std::thread::id except,
                                                 const std::set<std::thread::id> &excused) const {
    std::vector<std::thread::id> threads;
    for (const Worker &worker : list_) {
        const std::thread::id id = worker.thread.get_id();
        if (!worker.ended && worker.generation <= generation && id != except && excused.count(id) == 0) {
            threads.push_back(id);
        }
    }
    return threads;
}

// An id with no entry left in the list counts as ended.
bool Workers::any_live(const std::vector<std::thread::id> &threads) const {
    return std::any_of(list_.begin(), list_.end(),
                       [&](const Worker &worker) { return !worker.ended && is_in(threads, worker.thread.get_id()); });
}

bool Workers::all_ended_but(std::thread::id caller) const {
    return std::all_of(list_.begin(), list_.end(),
                       [&](const Worker &worker) { return worker.ended || worker.thread.get_id() == caller; });
}

// Only sets the mark: serving() drops these workers at once, while live() counts them until they
// have ended.
void Workers::dismiss(const std::vector<std::thread::id> &threads) {
    for (Worker &worker : list_) {
        if (is_in(threads, worker.thread.get_id())) {
            worker.dismissed = true;
        }
    }
}

std::list<Worker> Workers::take_ended() {
    std::list<Worker> ended;
    for (auto it = list_.begin(); it != list_.end();) {
        // Fetched before the splice, after which `it` belongs to the other list. Splicing moves
        // the node itself, so pointers to the entry stay valid.
        const auto next = std::next(it);
        if (it->ended) {
            ended.splice(ended.end(), list_, it);
        }
        it = next;
    }
    return ended;
}

void Workers::join_all(std::list<Worker> &workers) {
    for (Worker &worker : workers) {
        if (worker.thread.joinable()) {
            worker.thread.join();
        }
    }
}

void Workers::detach_all_but(std::thread::id caller) {
    for (Worker &worker : list_) {
        // A detached thread is no longer joinable and its entry loses its id, so join_all() passes
        // over it and lookups by id miss it.
        if (worker.thread.joinable() && worker.thread.get_id() != caller) {
            worker.thread.detach();
        }
    }
}

void Workers::forget_all() {
    new std::list<Worker>(std::move(list_));
    // A moved-from list has no specified content, so it is emptied explicitly.
    list_.clear();
}

} // namespace qzsim
