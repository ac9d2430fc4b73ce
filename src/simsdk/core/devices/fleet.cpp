#include "core/devices/fleet.h"

namespace orvane::sim {

namespace {

// Channel -1 sits first, so channel N is at N + 1.
std::size_t slot_of(int32_t channel) { return static_cast<std::size_t>(static_cast<int64_t>(channel) + 1); }

ChannelMotors motors_at_rest(const ChannelSpec &channel) {
    return ChannelMotors{Axis(channel.pan), Axis(channel.tilt), Axis(channel.zoom)};
}

} // namespace

const ChannelSpec *CameraInfo::channel(int32_t id) const {
    if (id == -1)
        return &self;
    if (id < 0 || static_cast<std::size_t>(id) >= channels.size())
        return nullptr;
    return &channels[static_cast<std::size_t>(id)];
}

FleetCamera::FleetCamera(CameraSpec camera) : spec(std::move(camera)) {
    motors_.push_back(motors_at_rest(spec.info->self));
    for (const ChannelSpec &channel : spec.info->channels)
        motors_.push_back(motors_at_rest(channel));
}

ChannelMotors *FleetCamera::motors(int32_t channel) {
    if (spec.info->channel(channel) == nullptr)
        return nullptr;
    return &motors_[slot_of(channel)];
}

std::optional<std::size_t> Fleet::add(std::shared_ptr<FleetCamera> camera) {
    const auto [entry, added] = index_.emplace(Key{camera->spec.address, camera->spec.port}, cameras_.size());
    if (!added)
        return entry->second;
    try {
        cameras_.push_back(std::move(camera));
    } catch (...) {
        index_.erase(entry); // it would point past the cameras
        throw;
    }
    return std::nullopt;
}

std::shared_ptr<FleetCamera> Fleet::find(std::string_view address, int32_t port) const {
    const auto entry = index_.find(Key{address, port});
    return entry == index_.end() ? nullptr : cameras_[entry->second];
}

std::shared_ptr<FleetCamera> find_fleet_camera(const Fleet &fleet, const char *address, int32_t port) {
    return address == nullptr ? nullptr : fleet.find(address, port);
}

} // namespace orvane::sim
