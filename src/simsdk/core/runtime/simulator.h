// The process-wide state of the simulated SDK.
//
// Made on first use and never destroyed, so that worker threads and calls
// made while the process exits never meet a destroyed object.
//
// Lock order: Simulator::mutex, then the scheduler's, then the call
// recorder's. A recording's lock is a leaf taken with none of these held. No lock is held while a callback of the
// program runs: a callback may call back into the SDK from the same thread.
#ifndef QZSIM_CORE_RUNTIME_SIMULATOR_H
#define QZSIM_CORE_RUNTIME_SIMULATOR_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "core/calls/call_recorder.h"
#include "core/devices/device.h"
#include "core/devices/fleet.h"
#include "core/players/player.h"
#include "core/requests/pending_requests.h"
#include "core/runtime/handle_registry.h"
#include "core/runtime/scheduler.h"

namespace orvane::sim {

inline constexpr int32_t kDefaultLatencyMs = 20;

// Handle kinds (low bits of a handle value).
inline constexpr uintptr_t kDeviceHandleKind = 0x1;
inline constexpr uintptr_t kPlayerHandleKind = 0x2;

struct Simulator {
    std::mutex mutex;             // guards the plain fields below
    std::condition_variable idle; // `unanswered` dropped to 0

    bool started = false; // the app context runs: requests are accepted
    HandleRegistry<Device> devices{kDeviceHandleKind};
    HandleRegistry<Player> players{kPlayerHandleKind};
    PlayerSettings player_settings;
    Fleet fleet; // loaded anew by every start of the app context
    int32_t last_client_id = 0;

    PendingRequests pending; // accepted, not yet claimed by an answer
    int32_t last_request_id = 0;
    // Accepted and not yet answered; an answer counts until its callback has
    // returned, which is what QZSim_WaitIdle waits for.
    int64_t unanswered = 0;
    // Claimed by stops and not yet delivered, oldest first. They wait here
    // rather than in a task, so that a later stop, which drops every queued
    // task, can still deliver them.
    std::vector<StopAnswers> stop_answers;

    std::atomic<int32_t> latency_ms{kDefaultLatencyMs};
    // Set once at process exit: nothing is delivered any more.
    std::atomic<bool> exiting{false};

    Scheduler scheduler;
    CallRecorder recorder;
};

Simulator &simulator();

// The app context's lane: app requests are answered in their order.
Lane app_lane();

} // namespace orvane::sim

#endif
