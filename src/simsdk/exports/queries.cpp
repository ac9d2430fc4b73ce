// SDK exports: device attribute and capability queries, answered on the
// calling thread. The attributes come from the simulated cameras, which the
// simulator does not have yet: a live handle gets IPC_EC_NOT_IMPLEMENTED
// (NULL for texts), a bad one IPC_EC_DEV_NOT_FOUND (NULL).
#include "QZOpenSDK_C.h"
#include "core/export_call.h"
#include "exports/export_helpers.h"

using namespace qzsim;

namespace {

int32_t number_query(ExportId id, void *device, CallArgs args) {
    return run_export<int32_t>(id, args, [&] { return not_implemented_unless(check_device(device)); });
}

const char *text_query(ExportId id, void *device) {
    return run_export<const char *>(id, CallArgs().ptr(device), [] { return static_cast<const char *>(nullptr); });
}

int32_t capability_query(ExportId id, void *device, int32_t list_type, int32_t channel) {
    return number_query(id, device, CallArgs().ptr(device).num(list_type).num(channel));
}

} // namespace

extern "C" {

QZ_API int32_t SDKDevGetVideoPort(void *pDevHandle) {
    return number_query(ExportId::SDKDevGetVideoPort, pDevHandle, CallArgs().ptr(pDevHandle));
}

QZ_API int32_t SDKDevGetType(void *pDevHandle) {
    return number_query(ExportId::SDKDevGetType, pDevHandle, CallArgs().ptr(pDevHandle));
}

QZ_API const char *SDKDevGetAlias(void *pDevHandle) { return text_query(ExportId::SDKDevGetAlias, pDevHandle); }

QZ_API const char *SDKDevGetModel(void *pDevHandle) { return text_query(ExportId::SDKDevGetModel, pDevHandle); }

QZ_API const char *SDKDevGetSoftwareVersion(void *pDevHandle) {
    return text_query(ExportId::SDKDevGetSoftwareVersion, pDevHandle);
}

QZ_API const char *SDKDevGetHardwareVersion(void *pDevHandle) {
    return text_query(ExportId::SDKDevGetHardwareVersion, pDevHandle);
}

QZ_API int32_t SDKDevIsSupportMotor(void *pDevHandle, int32_t iListType, int32_t iChannel) {
    return capability_query(ExportId::SDKDevIsSupportMotor, pDevHandle, iListType, iChannel);
}

QZ_API int32_t SDKDevIsSupportPTZ(void *pDevHandle, int32_t iListType, int32_t iChannel) {
    return capability_query(ExportId::SDKDevIsSupportPTZ, pDevHandle, iListType, iChannel);
}

QZ_API int32_t SDKDevIsSupportCalibrate(void *pDevHandle, int32_t iListType, int32_t iChannel) {
    return capability_query(ExportId::SDKDevIsSupportCalibrate, pDevHandle, iListType, iChannel);
}

QZ_API int32_t SDKDevIsSupportLensMask(void *pDevHandle, int32_t iListType, int32_t iChannel) {
    return capability_query(ExportId::SDKDevIsSupportLensMask, pDevHandle, iListType, iChannel);
}

QZ_API int32_t SDKDevIsSupportManualAlarm(void *pDevHandle, int32_t iListType, int32_t iChannel) {
    return capability_query(ExportId::SDKDevIsSupportManualAlarm, pDevHandle, iListType, iChannel);
}

} // extern "C"
