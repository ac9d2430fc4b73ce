// Requests that travel to a fleet camera: the camera is the one at the
// device's address and port when the request is made, and it acts on the
// request when the answer is due, a latency later.
//
// While the camera is offline, its requests are answered IPC_EC_NET_ERROR
// at once; those in flight when it goes offline too, and its log-in
// sessions end. Requests other than the log-in need a live session
// (IPC_EC_REJECTED).
#ifndef QZSIM_CORE_REQUESTS_CAMERA_REQUESTS_H
#define QZSIM_CORE_REQUESTS_CAMERA_REQUESTS_H

#include <cstdint>
#include <functional>
#include <memory>

#include "QZOpenSDK_C.h"
#include "core/calls/export_table.h"
#include "core/devices/device.h"
#include "core/devices/fleet.h"
#include "core/requests/pending_request.h"
#include "core/runtime/simulator.h"

namespace orvane::sim {

inline constexpr Outcome failure(int32_t code) { return Outcome{code, 0}; }

// How many latencies a request to an address where no camera answers waits
// for its IPC_EC_TIMEOUT.
inline constexpr int32_t kTimeoutLatencies = 5;

// Called under the simulator lock when the answer is due, with the camera
// at the device's address (null when none) while it is online.
using CameraAct = std::function<Outcome(Simulator &, Device &, const std::shared_ptr<FleetCamera> &)>;

// Called likewise on the camera of the device's live session.
using SessionAct = std::function<Outcome(Device &, FleetCamera &)>;

// A request to the device's camera, answered by `act`; a request to an
// address where no camera answers waits `unknown_latencies` latencies.
int32_t start_camera_request(ExportId id, void *device, SDKReqCallback callback, void *context, CameraAct act,
                             int32_t unknown_latencies);

// A request that needs the device to be logged in.
int32_t start_session_request(ExportId id, void *device, SDKReqCallback callback, void *context, SessionAct act);

// The camera at the device's address and port in the current fleet, or null.
std::shared_ptr<FleetCamera> camera_at_locked(const Simulator &sim, const Device &device);

// QZSim_SetDeviceOnline: going offline ends the camera's sessions and
// streams and fails what its devices have in flight.
void set_camera_online_locked(Simulator &sim, FleetCamera &camera, bool online);

// A start's fresh fleet replaces the old one, whose sessions end with it.
void install_fleet_locked(Simulator &sim, Fleet fleet);

} // namespace orvane::sim

#endif
