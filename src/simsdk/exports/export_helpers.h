// What the request export files share: the arguments every request starts
// with.
#ifndef QZSIM_EXPORTS_EXPORT_HELPERS_H
#define QZSIM_EXPORTS_EXPORT_HELPERS_H

#include "QZOpenSDK_C.h"
#include "core/calls/export_call.h"

namespace orvane::sim {

CallArgs request_args(void *device, SDKReqCallback callback, void *context);

} // namespace orvane::sim

#endif
