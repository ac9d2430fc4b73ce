// SDK exports: motor requests. Their answers come from the simulated
// cameras' motors, which the simulator does not have yet: a request that
// could start is refused as not implemented.
#include "QZOpenSDK_C.h"
#include "exports/export_helpers.h"

using namespace qzsim;

extern "C" {

QZ_API int32_t SDKReqMotorStatus(void *pDevHandle, SDKReqCallback pCallback, void *pContext, int32_t iChannelID) {
    return unimplemented_request(ExportId::SDKReqMotorStatus, pDevHandle, pCallback, pContext, {iChannelID});
}

QZ_API int32_t SDKReqMotorMoveBy(void *pDevHandle, SDKReqCallback pCallback, void *pContext, int32_t iXCoord,
                                 int32_t iYCoord, int32_t iChannelID) {
    return unimplemented_request(ExportId::SDKReqMotorMoveBy, pDevHandle, pCallback, pContext,
                                 {iXCoord, iYCoord, iChannelID});
}

QZ_API int32_t SDKReqMotorMoveTo(void *pDevHandle, SDKReqCallback pCallback, void *pContext, int32_t iXCoord,
                                 int32_t iYCoord, int32_t iChannelID) {
    return unimplemented_request(ExportId::SDKReqMotorMoveTo, pDevHandle, pCallback, pContext,
                                 {iXCoord, iYCoord, iChannelID});
}

QZ_API int32_t SDKReqMotorMoveStep(void *pDevHandle, SDKReqCallback pCallback, void *pContext, int32_t iDirection,
                                   int32_t iChannelID) {
    return unimplemented_request(ExportId::SDKReqMotorMoveStep, pDevHandle, pCallback, pContext,
                                 {iDirection, iChannelID});
}

QZ_API int32_t SDKReqMotorMoveStop(void *pDevHandle, SDKReqCallback pCallback, void *pContext, int32_t iChannelID) {
    return unimplemented_request(ExportId::SDKReqMotorMoveStop, pDevHandle, pCallback, pContext, {iChannelID});
}

QZ_API int32_t SDKReqMotorMoveZoom(void *pDevHandle, SDKReqCallback pCallback, void *pContext, int32_t iDirection,
                                   int32_t iChannelID) {
    return unimplemented_request(ExportId::SDKReqMotorMoveZoom, pDevHandle, pCallback, pContext,
                                 {iDirection, iChannelID});
}

QZ_API int32_t SDKReqMotorMoveZoomTo(void *pDevHandle, SDKReqCallback pCallback, void *pContext, int32_t fMultiple,
                                     int32_t iChannelID) {
    return unimplemented_request(ExportId::SDKReqMotorMoveZoomTo, pDevHandle, pCallback, pContext,
                                 {fMultiple, iChannelID});
}

} // extern "C"
