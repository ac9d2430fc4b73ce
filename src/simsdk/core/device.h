// A device context: what SDKCreateDevice makes and the requests, queries and
// player work on. Guarded by the simulator lock.
#ifndef QZSIM_CORE_DEVICE_H
#define QZSIM_CORE_DEVICE_H

#include <cstdint>
#include <memory>
#include <string>

#include "core/fleet.h"

namespace qzsim {

// What the device's requests have established with its camera.
struct DeviceSession {
    bool logged_in = false;
    bool connected = false;
};

struct MotorState {
    int32_t x = 0;
    int32_t y = 0;
    int32_t zoom = 1;
    bool moving = false;
};

struct Device {
    bool initialised = false; // SDKInitDevice accepted an address and port
    std::string address;      // a copy: the caller's text lives only for the call
    int32_t port = 0;
    // The fleet camera the requests reach, looked up from address and port;
    // null until then and after a re-initialisation.
    std::shared_ptr<FleetCamera> camera;
    DeviceSession session;
    MotorState motor;
};

} // namespace qzsim

#endif
