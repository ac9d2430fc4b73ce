#include "core/simulator.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

#include "core/platform.h"

namespace qzsim {

namespace {

Simulator *g_instance = nullptr; // for the fork handlers, which must not run the initialisation below

// The locks are taken in their order before the process is copied: the
// child then inherits none held by a thread it does not have.
void before_fork() {
    g_instance->mutex.lock();
    g_instance->scheduler.before_fork();
    g_instance->recorder.before_fork();
}

void after_fork_in_parent() {
    g_instance->recorder.after_fork_in_parent();
    g_instance->scheduler.after_fork_in_parent();
    g_instance->mutex.unlock();
}

// The child has none of the workers: it starts as if the app context had
// never been started. The parent's devices, players and pending requests
// belong to the parent; they are gone here without a callback, and never
// destroyed (a player's recording would write into the parent's file). The
// forking thread, the child's only one, holds the locks and lets them go in
// the parent's order; a condition is made anew, never destroyed: the copy
// may count waiters that do not exist here, and would wait for them.
void after_fork_in_child() {
    Simulator &sim = *g_instance;
    new (&sim.idle) std::condition_variable;
    sim.recorder.after_fork_in_child();
    sim.scheduler.after_fork_in_child();
    sim.devices.forget_all();
    sim.players.forget_all();
    sim.pending.clear();
    sim.stop_answers.clear();
    sim.unanswered = 0;
    sim.started = false;
    sim.mutex.unlock();
}

} // namespace

Simulator &simulator() {
    static Simulator *const instance = [] {
        platform::keep_library_loaded();
        g_instance = new Simulator;
        platform::at_fork(before_fork, after_fork_in_parent, after_fork_in_child);
        return g_instance;
    }();
    return *instance;
}

Lane app_lane() {
    static const char key = 0;
    return &key;
}

namespace {

// Process exit without SDKAppReqStop. The program (an interpreter among them)
// may no longer be able to run callbacks, so nothing more is delivered; the
// workers are woken and given about a second to leave whatever callback they
// are in, and a worker stuck there is left behind rather than waited for.
struct ExitShutdown {
    ExitShutdown() = default;
    ExitShutdown(const ExitShutdown &) = delete;
    ExitShutdown &operator=(const ExitShutdown &) = delete;
    ~ExitShutdown() {
        Simulator &sim = simulator();
        sim.exiting.store(true);
        if (platform::workers_run_during_exit_handlers()) {
            sim.scheduler.shutdown_at_exit(std::chrono::milliseconds(1000));
        }
    }
};

const ExitShutdown exit_shutdown;

} // namespace

} // namespace qzsim
