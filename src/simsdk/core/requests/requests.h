// The life of a request: accepted once (an ID, counted pending), answered
// exactly once (by its outcome, by an outcome settled before it was due such
// as a cancel, or by nothing at all only when the process exits). Whoever
// removes a request from Simulator::pending delivers its answer; everyone
// else finds it gone and does nothing.
#ifndef QZSIM_CORE_REQUESTS_REQUESTS_H
#define QZSIM_CORE_REQUESTS_REQUESTS_H

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/requests/pending_request.h"
#include "core/runtime/simulator.h"

namespace orvane::sim {

inline constexpr Outcome kAnswerOk{IPC_EC_OK, 0};
inline constexpr Outcome kAnswerCancelled{IPC_EC_CANCELED, 0};

// Computes a request's outcome when its answer is due, on a worker, unlocked.
using Decide = std::function<Outcome()>;

// What a request of `id` on `device` would be refused with, or 0. App
// requests ignore `device`.
int32_t check_request_target_locked(const Simulator &sim, ExportId id, void *device);

// The request's ID (1 or more), counted pending; or the negative code of
// check_request_target_locked, and then no answer follows.
int32_t accept_request_locked(Simulator &sim, ExportId id, void *device, SDKReqCallback callback, void *context);

// Schedules the answer of `request` on `lane` after `delay`, held back until
// the running export (if any) has returned. `decide` is not called when the
// request's outcome was settled meanwhile: a camera must not act on a
// request whose answer already says it failed.
void schedule_answer_locked(Simulator &sim, int32_t request, Lane lane, Clock::duration delay, Decide decide);

// Takes `request` out of the pending set with `outcome` (or its settled
// outcome unless `outcome` is a cancel; the injected answer code unless the
// result is a cancel). nullopt when it was already answered.
std::optional<Answer> claim_locked(Simulator &sim, int32_t request, Outcome outcome);

// Takes every pending request, in acceptance order, as cancelled.
std::vector<Answer> claim_all_cancelled_locked(Simulator &sim);

// Settles the pending requests of `device` with `outcome` and schedules
// their answers on its lane, due at once, in the order of their IDs. A
// cancel replaces any settled outcome; another outcome settles only the
// unsettled.
void settle_device_requests_locked(Simulator &sim, void *device, Outcome outcome);

// Settles the requests of a deleted device as cancelled.
void cancel_device_requests_locked(Simulator &sim, void *device);

// Answers `request` with `outcome` unless it was answered already.
void answer_request(int32_t request, Outcome outcome);

// Calls the callback (if any, and unless the process exits) with no lock held;
// the answer counts as given once it returns, or once its thread ends in it.
void deliver(const Answer &answer);
void deliver_all(const std::vector<Answer> &answers);

// The whole of an ordinary request: accept it and answer it `latencies`
// times the latency later, on the device's lane (the app lane for app
// requests).
int32_t start_request(ExportId id, void *device, SDKReqCallback callback, void *context, Decide decide,
                      int32_t latencies = 1);

Clock::duration request_latency(const Simulator &sim);

} // namespace orvane::sim

#endif
