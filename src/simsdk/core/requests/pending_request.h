// A request between its acceptance and its answer, and the answer itself.
#ifndef QZSIM_CORE_REQUESTS_PENDING_REQUEST_H
#define QZSIM_CORE_REQUESTS_PENDING_REQUEST_H

#include <cstdint>
#include <optional>
#include <vector>

#include "QZOpenSDK_C.h"
#include "core/calls/export_table.h"

namespace orvane::sim {

struct Outcome {
    int32_t error; // IPC_EC_*
    int32_t rval;
};

struct PendingRequest {
    ExportId export_id;
    void *device; // handle value as the caller gave it; null for app requests
    SDKReqCallback callback;
    void *context;
    // Fixed before the answer was due (its device was deleted, its camera's
    // link dropped): whatever answers it, the answer carries this.
    std::optional<Outcome> settled;
    // From QZSim_InjectAnswerCode, taken when the request was accepted.
    std::optional<int32_t> answer_code;
};

// Everything a callback call needs, copied out so that it runs unlocked.
struct Answer {
    SDKReqCallback callback;
    void *context;
    void *device;
    IPC_REQ_RESPONSE response;
    int32_t request_type;
};

// The answers a stop has claimed (the cancels, then its own), waiting to be
// delivered by whoever delivers the stop: its caller when synchronous, else
// the task the stop queued.
struct StopAnswers {
    int32_t stop_request;
    bool sync;
    std::vector<Answer> answers;
};

} // namespace orvane::sim

#endif
