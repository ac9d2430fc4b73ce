// What the export files share: handle checks (each returns 0 or the negative
// IPC_EC_* code the export gives back) and the arguments every request
// starts with.
#ifndef QZSIM_EXPORTS_EXPORT_HELPERS_H
#define QZSIM_EXPORTS_EXPORT_HELPERS_H

#include <cstdint>

#include "QZOpenSDK_C.h"
#include "core/export_call.h"

namespace qzsim {

int32_t check_device(void *device);
int32_t check_player(void *player);

// For exports whose behaviour the simulator does not have yet: the
// arguments are checked as for the real thing, and a call that would do
// something gets IPC_EC_NOT_IMPLEMENTED.
int32_t not_implemented_unless(int32_t refused);

CallArgs request_args(void *device, SDKReqCallback callback, void *context);

} // namespace qzsim

#endif
