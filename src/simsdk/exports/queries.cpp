// SDK exports: device attribute and capability queries, answered on the
// calling thread from what the device's latest connect fetched.
#include <mutex>
#include <string>

#include "QZOpenSDK_C.h"
#include "core/calls/export_call.h"
#include "core/runtime/simulator.h"

using namespace orvane::sim;

namespace {

// Before any connect.
constexpr int32_t kVideoPortUnknown = -1;

// `answer` gets the fetched info, null before a connect; a bad handle gets
// `bad_handle`.
template <class R, class Answer>
R device_query(ExportId id, const CallArgs &args, void *handle, R bad_handle, Answer answer) {
    // The answer is worked out under the simulator lock, so the info cannot be swapped by a
    // connect or a new SDKInitDevice while it is read. `answer` must therefore not take the lock
    // itself.
    return run_export<R>(id, args, [&] {
        Simulator &sim = simulator();
        std::lock_guard<std::mutex> lock(sim.mutex);
        const std::shared_ptr<Device> device = sim.devices.find(handle);
        return device ? answer(device->info.get()) : bad_handle;
    });
}

// The pointer to member picks the field, so one function serves the number queries. A bad handle
// gives IPC_EC_DEV_NOT_FOUND, a device that has not connected gives before_connect, and otherwise
// the field's value is returned.
int32_t number_query(ExportId id, void *device, int32_t CameraInfo::*field, int32_t before_connect) {
    return device_query<int32_t>(id, CallArgs().ptr(device), device, IPC_EC_DEV_NOT_FOUND,
                                 [&](const CameraInfo *info) { return info ? info->*field : before_connect; });
}

// The text lives in the device's info, which the device keeps until it is
// deleted or initialised again.
const char *text_query(ExportId id, void *device, std::string CameraInfo::*field) {
    // Null stands for both a bad handle and a device that has not connected. The pointer returned
    // is into the device's own string, not a copy, and is used after the lock is released, so the
    // caller must not free it or keep it past the info's life.
    return device_query<const char *>(id, CallArgs().ptr(device), device, nullptr,
                                      [&](const CameraInfo *info) { return info ? (info->*field).c_str() : nullptr; });
}

int32_t capability_query(ExportId id, void *device, int32_t list_type, int32_t channel, bool ChannelSpec::*flag) {
    // The handle is looked up before the list type is judged, so a bad handle with an unsupported
    // list type still gives IPC_EC_DEV_NOT_FOUND, not 0.
    return device_query<int32_t>(id, CallArgs().ptr(device).num(list_type).num(channel), device, IPC_EC_DEV_NOT_FOUND,
                                 [&](const CameraInfo *info) {
                                     // Only the device's own channel list is known to the simulator.
                                     if (list_type != IPC_DEV_LIST_TYPE_LOCAL && list_type != IPC_DEV_LIST_TYPE_ALL)
                                         return 0;
                                     // Info is null before a connect and channel() may find
                                     // nothing; both lead to a null spec and so to 0.
                                     const ChannelSpec *spec = info ? info->channel(channel) : nullptr;
                                     // The member access binds tighter than &&, so the flag is
                                     // read only for a non-null spec. A 0 can thus mean flag
                                     // clear, unknown channel, no connect yet or another list
                                     // type.
                                     return spec != nullptr && spec->*flag ? 1 : 0;
                                 });
}

} // namespace

extern "C" {

// Gives kVideoPortUnknown before a connect, and answers at once where SDKReqGetVideoPort answers
// through its callback.
QZ_API int32_t SDKDevGetVideoPort(void *pDevHandle) {
    return number_query(ExportId::SDKDevGetVideoPort, pDevHandle, &CameraInfo::video_port, kVideoPortUnknown);
}

// A device that has not connected reports IPC_DEV_TYPE_NONE, so a caller can tell it from a bad
// handle.
QZ_API int32_t SDKDevGetType(void *pDevHandle) {
    return number_query(ExportId::SDKDevGetType, pDevHandle, &CameraInfo::type, IPC_DEV_TYPE_NONE);
}

// Like the other text queries, gives NULL until a connect has fetched the info, so callers must
// test the pointer before using it as text.
QZ_API const char *SDKDevGetAlias(void *pDevHandle) {
    return text_query(ExportId::SDKDevGetAlias, pDevHandle, &CameraInfo::alias);
}

QZ_API const char *SDKDevGetModel(void *pDevHandle) {
    return text_query(ExportId::SDKDevGetModel, pDevHandle, &CameraInfo::model);
}

QZ_API const char *SDKDevGetSoftwareVersion(void *pDevHandle) {
    return text_query(ExportId::SDKDevGetSoftwareVersion, pDevHandle, &CameraInfo::software_version);
}

QZ_API const char *SDKDevGetHardwareVersion(void *pDevHandle) {
    return text_query(ExportId::SDKDevGetHardwareVersion, pDevHandle, &CameraInfo::hardware_version);
}

// Reads the flag that the motor requests test on the camera's channel, though here from the info
// held by the device.
QZ_API int32_t SDKDevIsSupportMotor(void *pDevHandle, int32_t iListType, int32_t iChannel) {
    return capability_query(ExportId::SDKDevIsSupportMotor, pDevHandle, iListType, iChannel, &ChannelSpec::motor);
}

// Zoom requests need this flag and the motor flag together, so a 1 here is not enough on its own
// to expect zoom to work.
QZ_API int32_t SDKDevIsSupportPTZ(void *pDevHandle, int32_t iListType, int32_t iChannel) {
    return capability_query(ExportId::SDKDevIsSupportPTZ, pDevHandle, iListType, iChannel, &ChannelSpec::ptz);
}

QZ_API int32_t SDKDevIsSupportCalibrate(void *pDevHandle, int32_t iListType, int32_t iChannel) {
    return capability_query(ExportId::SDKDevIsSupportCalibrate, pDevHandle, iListType, iChannel,
                            &ChannelSpec::calibrate);
}

QZ_API int32_t SDKDevIsSupportLensMask(void *pDevHandle, int32_t iListType, int32_t iChannel) {
    return capability_query(ExportId::SDKDevIsSupportLensMask, pDevHandle, iListType, iChannel,
                            &ChannelSpec::lens_mask);
}

// Follows the capability rules above, so a 0 does not prove that the channel lacks a manual alarm
// unless the device has connected.
QZ_API int32_t SDKDevIsSupportManualAlarm(void *pDevHandle, int32_t iListType, int32_t iChannel) {
    return capability_query(ExportId::SDKDevIsSupportManualAlarm, pDevHandle, iListType, iChannel,
                            &ChannelSpec::manual_alarm);
}

} // extern "C"
