// SDK exports: log-in, connection, video port and client ID requests,
// answered by the fleet camera at the device's address.
#include <cstdint>
#include <string>
#include <utility>

#include "QZOpenSDK_C.h"
#include "core/calls/export_call.h"
#include "core/requests/camera_requests.h"
#include "core/requests/requests.h"
#include "exports/export_helpers.h"

using namespace orvane::sim;

namespace {

// The caller holds the simulator lock, since last_client_id is shared by the log-ins of every
// device. The count goes from 41 to 42, but from INT32_MAX back to 1, because adding one there
// would overflow a signed int. After such a wrap, IDs handed out earlier can come round again.
int32_t next_client_id_locked(Simulator &sim) {
    sim.last_client_id = sim.last_client_id == INT32_MAX ? 1 : sim.last_client_id + 1;
    return sim.last_client_id;
}

// NULL texts are kept apart from empty ones: they match no credentials.
struct Credentials {
    // False when either text was NULL; the missing text is then held as an empty string, so this
    // flag alone tells the two apart.
    bool given;
    std::string user;
    std::string password;

    // A camera whose user and password are both empty is matched by two empty texts, but not by
    // NULL for either.
    bool match(const CameraSpec &spec) const { return given && user == spec.user && password == spec.password; }
};

// The texts are copied into strings owned by the act, so it never reads the caller's pointers when
// it runs.
int32_t start_login(void *device, SDKReqCallback callback, void *context, const char *user, const char *password) {
    Credentials credentials{user != nullptr && password != nullptr, user ? user : "", password ? password : ""};
    CameraAct log_in = [credentials = std::move(credentials)](Simulator &sim, Device &target,
                                                              const std::shared_ptr<FleetCamera> &camera) {
        target.session = DeviceSession{}; // a log-in ends the session before it, whatever its outcome
        // No camera counts as a timeout and is tested before the credentials, which need the
        // camera's spec to compare with.
        if (!camera)
            return failure(IPC_EC_TIMEOUT);
        if (!credentials.match(camera->spec))
            return failure(IPC_EC_PERMISSION);
        // The client ID is drawn after the credentials have matched, so a refused or timed-out
        // log-in uses none up. The camera's session epoch is stored as it stands at this moment.
        target.session = DeviceSession{camera, camera->session_epoch, next_client_id_locked(sim), false};
        return kAnswerOk;
    };
    return start_camera_request(ExportId::SDKReqLogin, device, callback, context, std::move(log_in), kTimeoutLatencies);
}

// `act` becomes a SessionAct (which may allocate) inside the export's boundary.
template <class Act>
int32_t session_request(ExportId id, void *device, SDKReqCallback callback, void *context, Act act) {
    return run_export<int32_t>(id, request_args(device, callback, context), [&] {
        return start_session_request(id, device, callback, context, SessionAct(std::move(act)));
    });
}

} // namespace

extern "C" {

QZ_API int32_t SDKReqLogin(void *pDevHandle, SDKReqCallback pCallback, void *pContext, const char *pcUser,
                           const char *pcPwd) {
    return run_export<int32_t>(ExportId::SDKReqLogin,
                               request_args(pDevHandle, pCallback, pContext).str(pcUser).secret(pcPwd),
                               [&] { return start_login(pDevHandle, pCallback, pContext, pcUser, pcPwd); });
}

QZ_API int32_t SDKReqConnectDev(void *pDevHandle, SDKReqCallback pCallback, void *pContext) {
    return session_request(ExportId::SDKReqConnectDev, pDevHandle, pCallback, pContext,
                           [](Device &device, FleetCamera &camera) {
                               // Connecting marks the session made by the log-in and hands the
                               // device the camera's info, from which the SDKDev queries answer.
                               device.session.connected = true;
                               adopt_info(device, camera.spec.info);
                               return kAnswerOk;
                           });
}

QZ_API int32_t SDKReqGetVideoPort(void *pDevHandle, SDKReqCallback pCallback, void *pContext) {
    return session_request(ExportId::SDKReqGetVideoPort, pDevHandle, pCallback, pContext,
                           [](Device &, FleetCamera &camera) {
                               // Taken from the spec of the logged-in camera, whereas
                               // SDKDevGetVideoPort reads the info held by the device.
                               return Outcome{IPC_EC_OK, camera.spec.info->video_port};
                           });
}

QZ_API int32_t SDKReqGetClientID(void *pDevHandle, SDKReqCallback pCallback, void *pContext) {
    return session_request(ExportId::SDKReqGetClientID, pDevHandle, pCallback, pContext,
                           [](Device &device, FleetCamera &) {
                               // Repeats the ID drawn at log-in; asking again does not draw a new
                               // one.
                               return Outcome{IPC_EC_OK, device.session.client_id};
                           });
}

} // extern "C"
