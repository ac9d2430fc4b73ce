#include "core/devices/device.h"

namespace orvane::sim {

bool has_live_session(const Device &device) {
    return device.session.camera && device.session.epoch == device.session.camera->session_epoch;
}

void adopt_info(Device &device, std::shared_ptr<const CameraInfo> info) {
    if (device.info == info)
        return;
    if (device.info)
        device.earlier_info.push_back(std::move(device.info));
    device.info = std::move(info);
}

} // namespace orvane::sim
