/*
 * Carries requests to the camera at a device's address. start_camera_request looks at the link to
 * choose the delay, and decide_at_camera looks up the device and camera again when the answer is
 * due, since both may have changed by then. start_session_request puts a session check in front of
 * its act and takes the same path. A camera going offline loses its sessions and streams, and then
 * the pending requests of the devices that resolve to it are settled.
 */
#include "core/requests/camera_requests.h"

#include <mutex>
#include <utility>

#include "core/players/player_streams.h"
#include "core/requests/requests.h"

namespace orvane::sim {

namespace {

enum class Link { none, offline, online };

// Unknown handles and uninitialised devices count as `none`: the request
// path refuses them before this matters.
Link link_of(void *handle) {
    Simulator &sim = simulator();
    std::lock_guard<std::mutex> lock(sim.mutex);
    const std::shared_ptr<Device> device = sim.devices.find(handle);
    const std::shared_ptr<FleetCamera> camera = device ? camera_at_locked(sim, *device) : nullptr;
    if (!camera)
        return Link::none;
    return camera->online ? Link::online : Link::offline;
}

Outcome decide_at_camera(void *handle, const CameraAct &act) {
    Simulator &sim = simulator();
    std::lock_guard<std::mutex> lock(sim.mutex);
    const std::shared_ptr<Device> device = sim.devices.find(handle);
    if (!device)
        return kAnswerCancelled; // deleted: its answer is a cancel whatever this says
    const std::shared_ptr<FleetCamera> camera = camera_at_locked(sim, *device);
    // Going offline settles what is in flight; this catches the request the
    // camera was about to act on just then.
    if (camera && !camera->online)
        return failure(IPC_EC_NET_ERROR);
    // The lock is still held here, so an act must not call start_request or answer_request, which
    // take the same mutex.
    return act(sim, *device, camera);
}

void end_sessions(FleetCamera &camera) { ++camera.session_epoch; }

} // namespace

int32_t start_camera_request(ExportId id, void *device, SDKReqCallback callback, void *context, CameraAct act,
                             int32_t unknown_latencies) {
    // link_of has released the lock when it returns, as start_request takes it again and a
    // std::mutex cannot be locked twice by one thread.
    const Link link = link_of(device);
    if (link == Link::offline) {
        return start_request(
            id, device, callback, context, [] { return failure(IPC_EC_NET_ERROR); }, 0);
    }
    // The lambda keeps the handle, not the Device, so a device deleted during the wait is found
    // missing instead of being used.
    return start_request(
        id, device, callback, context, [device, act = std::move(act)] { return decide_at_camera(device, act); },
        link == Link::none ? unknown_latencies : 1);
}

int32_t start_session_request(ExportId id, void *device, SDKReqCallback callback, void *context, SessionAct act) {
    CameraAct in_session = [act = std::move(act)](Simulator &, Device &target, const std::shared_ptr<FleetCamera> &) {
        // Judged when the answer is due, not when the request is made.
        if (!has_live_session(target))
            return failure(IPC_EC_REJECTED);
        return act(target, *target.session.camera);
    };
    return start_camera_request(id, device, callback, context, std::move(in_session), 1);
}

std::shared_ptr<FleetCamera> camera_at_locked(const Simulator &sim, const Device &device) {
    if (!device.initialised)
        return nullptr;
    return find_fleet_camera(sim.fleet, device.address.c_str(), device.port);
}

void set_camera_online_locked(Simulator &sim, FleetCamera &camera, bool online) {
    camera.online = online;
    if (online)
        return;
    end_sessions(camera);
    end_camera_streams_locked(sim, camera);
    // devices() returns a copy, which this loop needs: settling may drop a request and with it the
    // device's key in the map.
    for (void *handle : sim.pending.devices()) {
        const std::shared_ptr<Device> device = sim.devices.find(handle);
        // Compared by pointer, since several devices may have the same address and so share one
        // camera.
        if (device && camera_at_locked(sim, *device).get() == &camera) {
            settle_device_requests_locked(sim, handle, failure(IPC_EC_NET_ERROR));
        }
    }
}

void install_fleet_locked(Simulator &sim, Fleet fleet) {
    // A camera can outlive its fleet, as a StreamSource holds one by shared_ptr, so replacing the
    // list alone would leave its epoch unchanged.
    for (const auto &camera : sim.fleet)
        end_sessions(*camera);
    sim.fleet = std::move(fleet);
}

} // namespace orvane::sim
