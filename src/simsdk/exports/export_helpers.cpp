/*
 * Builds the call arguments in the order device, callback, context.
 */
#include "exports/export_helpers.h"

namespace orvane::sim {

CallArgs request_args(void *device, SDKReqCallback callback, void *context) {
    return CallArgs().ptr(device).ptr(callback).ptr(context);
}

} // namespace orvane::sim
