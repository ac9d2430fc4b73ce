#include "exports/export_helpers.h"

#include <mutex>

#include "core/simulator.h"

namespace qzsim {

int32_t check_device(void *device) {
    Simulator &sim = simulator();
    std::lock_guard<std::mutex> lock(sim.mutex);
    return sim.devices.find(device) ? IPC_EC_OK : IPC_EC_DEV_NOT_FOUND;
}

int32_t check_player(void *player) {
    Simulator &sim = simulator();
    std::lock_guard<std::mutex> lock(sim.mutex);
    return sim.players.find(player) ? IPC_EC_OK : IPC_EC_DEV_NOT_FOUND;
}

int32_t not_implemented_unless(int32_t refused) { return refused != IPC_EC_OK ? refused : IPC_EC_NOT_IMPLEMENTED; }

CallArgs request_args(void *device, SDKReqCallback callback, void *context) {
    return CallArgs().ptr(device).ptr(callback).ptr(context);
}

} // namespace qzsim
