// The simulated cameras that device contexts reach by address and port.
#ifndef QZSIM_CORE_FLEET_H
#define QZSIM_CORE_FLEET_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qzsim {

struct FleetCamera {
    std::string address;
    int32_t port = 0;
    bool online = true; // QZSim_SetDeviceOnline
};

using Fleet = std::vector<std::shared_ptr<FleetCamera>>;

// Null when no camera of `fleet` answers at `address`:`port`.
std::shared_ptr<FleetCamera> find_fleet_camera(const Fleet &fleet, const char *address, int32_t port);

} // namespace qzsim

#endif
