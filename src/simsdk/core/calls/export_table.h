// The 41 SDK exports by name: the one list that call records, injected
// results and answer codes are keyed by.
#ifndef QZSIM_CORE_CALLS_EXPORT_TABLE_H
#define QZSIM_CORE_CALLS_EXPORT_TABLE_H

#include <cstddef>
#include <cstdint>
#include <optional>

#include "QZOpenSDK_C.h"

namespace orvane::sim {

// X(export name, QZSIM_REQ_* code the export answers with, or 0 when the
// export is no request).
#define QZSIM_EXPORT_LIST(X)                                                                                           \
    X(SDKAppReqStart, QZSIM_REQ_APP_START)                                                                             \
    X(SDKAppReqStop, QZSIM_REQ_APP_STOP)                                                                               \
    X(SDKCreateDevice, 0)                                                                                              \
    X(SDKDeleteDevice, 0)                                                                                              \
    X(SDKInitDevice, 0)                                                                                                \
    X(SDKReqLogin, QZSIM_REQ_LOGIN)                                                                                    \
    X(SDKReqConnectDev, QZSIM_REQ_CONNECT_DEV)                                                                         \
    X(SDKReqGetVideoPort, QZSIM_REQ_GET_VIDEO_PORT)                                                                    \
    X(SDKReqGetClientID, QZSIM_REQ_GET_CLIENT_ID)                                                                      \
    X(SDKReqMotorStatus, QZSIM_REQ_MOTOR_STATUS)                                                                       \
    X(SDKReqMotorMoveBy, QZSIM_REQ_MOTOR_MOVE_BY)                                                                      \
    X(SDKReqMotorMoveTo, QZSIM_REQ_MOTOR_MOVE_TO)                                                                      \
    X(SDKReqMotorMoveStep, QZSIM_REQ_MOTOR_MOVE_STEP)                                                                  \
    X(SDKReqMotorMoveStop, QZSIM_REQ_MOTOR_MOVE_STOP)                                                                  \
    X(SDKReqMotorMoveZoom, QZSIM_REQ_MOTOR_MOVE_ZOOM)                                                                  \
    X(SDKReqMotorMoveZoomTo, QZSIM_REQ_MOTOR_MOVE_ZOOM_TO)                                                             \
    X(SDKDevGetVideoPort, 0)                                                                                           \
    X(SDKDevGetType, 0)                                                                                                \
    X(SDKDevGetAlias, 0)                                                                                               \
    X(SDKDevGetModel, 0)                                                                                               \
    X(SDKDevGetSoftwareVersion, 0)                                                                                     \
    X(SDKDevGetHardwareVersion, 0)                                                                                     \
    X(SDKDevIsSupportMotor, 0)                                                                                         \
    X(SDKDevIsSupportPTZ, 0)                                                                                           \
    X(SDKDevIsSupportCalibrate, 0)                                                                                     \
    X(SDKDevIsSupportLensMask, 0)                                                                                      \
    X(SDKDevIsSupportManualAlarm, 0)                                                                                   \
    X(SDKCreatePlayer, 0)                                                                                              \
    X(SDKDeletePlayer, 0)                                                                                              \
    X(SDKPlayerStartPreview, 0)                                                                                        \
    X(SDKPlayerStopPreview, 0)                                                                                         \
    X(SDKPlayerStartPlayback, 0)                                                                                       \
    X(SDKPlayerStopPlayback, 0)                                                                                        \
    X(SDKPlayerPause, 0)                                                                                               \
    X(SDKPlayerResume, 0)                                                                                              \
    X(SDKPlayerSeek, 0)                                                                                                \
    X(SDKPlayerSnapshot, 0)                                                                                            \
    X(SDKPlayerStartRecord, 0)                                                                                         \
    X(SDKPlayerStopRecord, 0)                                                                                          \
    X(SDKPlayerChangeQuality, 0)                                                                                       \
    X(SDKPlayerResize, 0)

enum class ExportId : int {
#define QZSIM_EXPORT_ENUM(name, request_type) name,
    QZSIM_EXPORT_LIST(QZSIM_EXPORT_ENUM)
#undef QZSIM_EXPORT_ENUM
};

struct ExportInfo {
    const char *name;
    int32_t request_type; // QZSIM_REQ_* of its answers; 0: not a request
};

#define QZSIM_EXPORT_ONE(name, request_type) +1
inline constexpr std::size_t kExportCount = 0 QZSIM_EXPORT_LIST(QZSIM_EXPORT_ONE);
#undef QZSIM_EXPORT_ONE
static_assert(kExportCount == 41, "the SDK has 41 exports");

extern const ExportInfo kExportTable[kExportCount];

inline const ExportInfo &export_info(ExportId id) { return kExportTable[static_cast<int>(id)]; }
inline bool is_request_export(ExportId id) { return export_info(id).request_type != 0; }

// nullopt for NULL and for names outside the table.
std::optional<ExportId> find_export(const char *name);

} // namespace orvane::sim

#endif
