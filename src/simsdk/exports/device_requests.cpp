// SDK exports: log-in, connection, video port and client ID requests. Their
// answers come from the fleet of simulated cameras, which the simulator does
// not have yet: a request that could start is refused as not implemented.
#include "QZOpenSDK_C.h"
#include "core/export_call.h"
#include "exports/export_helpers.h"

using namespace qzsim;

extern "C" {

QZ_API int32_t SDKReqLogin(void *pDevHandle, SDKReqCallback pCallback, void *pContext, const char *pcUser,
                           const char *pcPwd) {
    const ExportId id = ExportId::SDKReqLogin;
    return run_export<int32_t>(id, request_args(pDevHandle, pCallback, pContext).str(pcUser).secret(pcPwd),
                               [&] { return refuse_unimplemented_request(id, pDevHandle); });
}

QZ_API int32_t SDKReqConnectDev(void *pDevHandle, SDKReqCallback pCallback, void *pContext) {
    return unimplemented_request(ExportId::SDKReqConnectDev, pDevHandle, pCallback, pContext);
}

QZ_API int32_t SDKReqGetVideoPort(void *pDevHandle, SDKReqCallback pCallback, void *pContext) {
    return unimplemented_request(ExportId::SDKReqGetVideoPort, pDevHandle, pCallback, pContext);
}

QZ_API int32_t SDKReqGetClientID(void *pDevHandle, SDKReqCallback pCallback, void *pContext) {
    return unimplemented_request(ExportId::SDKReqGetClientID, pDevHandle, pCallback, pContext);
}

} // extern "C"
