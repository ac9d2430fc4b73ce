// SDK exports: the application context.
#include "QZOpenSDK_C.h"
#include "core/calls/export_call.h"
#include "core/runtime/app_context.h"

using namespace orvane::sim;

extern "C" {

// The call arguments keep bSync as it was passed, while start_app_context gets a bool, so a bSync
// of 2 goes in as 2 and acts like 1.
QZ_API int32_t SDKAppReqStart(SDKReqCallback pCallback, void *pContext, int32_t bSync) {
    return run_export<int32_t>(ExportId::SDKAppReqStart, CallArgs().ptr(pCallback).ptr(pContext).num(bSync),
                               [&] { return start_app_context(pCallback, pContext, bSync != 0); });
}

// Mirrors SDKAppReqStart, with the same argument order and the same reading of bSync.
QZ_API int32_t SDKAppReqStop(SDKReqCallback pCallback, void *pContext, int32_t bSync) {
    return run_export<int32_t>(ExportId::SDKAppReqStop, CallArgs().ptr(pCallback).ptr(pContext).num(bSync),
                               [&] { return stop_app_context(pCallback, pContext, bSync != 0); });
}

} // extern "C"
