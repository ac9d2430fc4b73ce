// A device context: what SDKCreateDevice makes and the requests, queries and
// player work on. Guarded by the simulator lock.
#ifndef QZSIM_CORE_DEVICES_DEVICE_H
#define QZSIM_CORE_DEVICES_DEVICE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/devices/fleet.h"

namespace orvane::sim {

// What a successful log-in established with a camera. It ends with the next
// log-in, when the camera goes offline, when a start loads the fleet anew
// and when the device is initialised again.
struct DeviceSession {
    // Null when not logged in. Held, not looked up again: a camera of an
    // earlier fleet is never mistaken for one of the same address now.
    std::shared_ptr<FleetCamera> camera;
    uint64_t epoch = 0;     // the camera's session_epoch at the log-in
    int32_t client_id = 0;  // new for every session; playback must present it
    bool connected = false; // SDKReqConnectDev succeeded in this session
};

struct Device {
    bool initialised = false; // SDKInitDevice accepted an address and port
    std::string address;      // a copy: the caller's text lives only for the call
    int32_t port = 0;
    DeviceSession session;
    // What the latest connect fetched, which the queries report; null before.
    // It outlives the session, and every earlier one is kept too, since the
    // texts the queries handed out point into them until the device is
    // deleted or initialised again.
    std::shared_ptr<const CameraInfo> info;
    std::vector<std::shared_ptr<const CameraInfo>> earlier_info;
};

// The device's session, when it has one that is still live.
bool has_live_session(const Device &device);

// Keeps texts of the current info valid when a connect fetches another.
void adopt_info(Device &device, std::shared_ptr<const CameraInfo> info);

} // namespace orvane::sim

#endif
