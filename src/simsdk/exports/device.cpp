// SDK exports: device contexts.
#include <memory>
#include <mutex>
#include <string>

#include "QZOpenSDK_C.h"
#include "core/calls/export_call.h"
#include "core/devices/address_check.h"
#include "core/players/player_streams.h"
#include "core/requests/requests.h"
#include "core/runtime/simulator.h"

using namespace orvane::sim;

namespace {

void *create_device() {
    Simulator &sim = simulator();
    auto device = std::make_shared<Device>();
    std::lock_guard<std::mutex> lock(sim.mutex);
    return sim.devices.add(std::move(device));
}

int32_t init_device(void *handle, const char *address, int32_t port) {
    const bool acceptable = is_valid_device_address(address) && is_valid_port(port);
    Simulator &sim = simulator();
    std::lock_guard<std::mutex> lock(sim.mutex);
    const std::shared_ptr<Device> device = sim.devices.find(handle);
    if (!device)
        return IPC_EC_DEV_NOT_FOUND;
    if (!acceptable)
        return IPC_EC_GENERAL; // the device keeps its earlier binding
    // A new binding starts afresh: the old camera's session does not carry over.
    *device = Device{};
    device->initialised = true;
    device->address = address;
    device->port = port;
    return IPC_EC_OK;
}

int32_t delete_device(void *handle) {
    Simulator &sim = simulator();
    bool taken = false;
    {
        std::lock_guard<std::mutex> lock(sim.mutex);
        taken = sim.devices.take(handle) != nullptr;
        if (taken) {
            end_device_streams_locked(sim, handle);
            sim.scheduler.mark_retiring(handle);
        } else if (!sim.scheduler.is_retiring(handle)) {
            return IPC_EC_DEV_NOT_FOUND;
        }
    }
    // Unlocked: the lane's running task may need the simulator lock to finish.
    // A second delete, made while that task still runs, waits for it too.
    if (!taken) {
        sim.scheduler.wait_lane_idle(handle);
        return IPC_EC_DEV_NOT_FOUND;
    }
    sim.scheduler.cancel_lane(handle);
    sim.scheduler.wait_lane_idle(handle);
    std::lock_guard<std::mutex> lock(sim.mutex);
    cancel_device_requests_locked(sim, handle);
    return IPC_EC_OK;
}

} // namespace

extern "C" {

QZ_API void *SDKCreateDevice(void) {
    return run_export<void *>(ExportId::SDKCreateDevice, CallArgs(), [] { return create_device(); });
}

QZ_API int32_t SDKDeleteDevice(void *pDevHandle) {
    return run_export<int32_t>(ExportId::SDKDeleteDevice, CallArgs().ptr(pDevHandle),
                               [&] { return delete_device(pDevHandle); });
}

QZ_API int32_t SDKInitDevice(void *pDevHandle, const char *pcAddress, int32_t iHttpPort) {
    return run_export<int32_t>(ExportId::SDKInitDevice, CallArgs().ptr(pDevHandle).num(iHttpPort).str(pcAddress),
                               [&] { return init_device(pDevHandle, pcAddress, iHttpPort); });
}

} // extern "C"
