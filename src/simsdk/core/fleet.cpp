#include "core/fleet.h"

namespace qzsim {

std::shared_ptr<FleetCamera> find_fleet_camera(const Fleet &fleet, const char *address, int32_t port) {
    if (address == nullptr) return nullptr;
    for (const auto &camera : fleet) {
        if (camera->port == port && camera->address == address) return camera;
    }
    return nullptr;
}

} // namespace qzsim
