#include "core/simulator.h"

#include <chrono>

#include "core/platform.h"

namespace qzsim {

Simulator &simulator() {
    static Simulator *const instance = [] {
        platform::keep_library_loaded();
        return new Simulator;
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
