#include "exports/export_helpers.h"

#include <mutex>

#include "core/requests.h"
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

int32_t check_request(ExportId id, void *device) {
    Simulator &sim = simulator();
    std::lock_guard<std::mutex> lock(sim.mutex);
    return check_request_target_locked(sim, id, device);
}

int32_t not_implemented_unless(int32_t refused) { return refused != IPC_EC_OK ? refused : IPC_EC_NOT_IMPLEMENTED; }

int32_t refuse_unimplemented_request(ExportId id, void *device) {
    return not_implemented_unless(check_request(id, device));
}

CallArgs request_args(void *device, SDKReqCallback callback, void *context) {
    return CallArgs().ptr(device).ptr(callback).ptr(context);
}

int32_t unimplemented_request(ExportId id, void *device, SDKReqCallback callback, void *context,
                              std::initializer_list<int64_t> ints) {
    CallArgs args = request_args(device, callback, context);
    for (int64_t value : ints) args.num(value);
    return run_export<int32_t>(id, args, [&] { return refuse_unimplemented_request(id, device); });
}

} // namespace qzsim
