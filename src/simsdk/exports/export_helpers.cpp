/*
 * Builds the recorded arguments in the order device, callback, context.
 */
#include "exports/export_helpers.h"

namespace qzsim {

CallArgs request_args(void *device, SDKReqCallback callback, void *context) {
    return CallArgs().ptr(device).ptr(callback).ptr(context);
}

} // namespace qzsim
