// Starting and stopping the SDK's application context.
#ifndef QZSIM_CORE_RUNTIME_APP_CONTEXT_H
#define QZSIM_CORE_RUNTIME_APP_CONTEXT_H

#include <cstdint>

#include "QZOpenSDK_C.h"

namespace orvane::sim {

// Starts the workers (if not running) and answers IPC_EC_OK: before
// returning when `sync`, else from a worker after the latency. When the
// workers cannot be made: IPC_EC_GENERAL, and nothing is started.
int32_t start_app_context(SDKReqCallback callback, void *context, bool sync);

// Cancels every pending request, answers the stop itself last and ends the
// workers: all of it before returning when `sync`, else from the workers.
// Every player's stream and recording ends at once, without events.
int32_t stop_app_context(SDKReqCallback callback, void *context, bool sync);

} // namespace orvane::sim

#endif
