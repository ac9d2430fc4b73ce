/*
 * Keeps two indexes of the pending requests in step: by_id_ holds the entries, by_device_ the IDs
 * of each device. add, erase and clear change both, and a device whose last ID goes loses its key,
 * so devices() reports just those with something pending.
 */
#include "core/requests/pending_requests.h"

namespace orvane::sim {

PendingRequest *PendingRequests::find(int32_t request) {
    const auto it = by_id_.find(request);
    return it == by_id_.end() ? nullptr : &it->second;
}

void PendingRequests::add(int32_t request, const PendingRequest &entry) {
    std::set<int32_t> &of_device = by_device_[entry.device];
    try {
        of_device.insert(request);
        by_id_.emplace(request, entry);
    } catch (...) {
        // Either insertion may have thrown. Erasing an ID that was not inserted does nothing, so
        // one path undoes both cases.
        of_device.erase(request);
        if (of_device.empty())
            by_device_.erase(entry.device);
        throw;
    }
}

bool PendingRequests::erase(int32_t request) {
    const auto it = by_id_.find(request);
    if (it == by_id_.end())
        return false;
    // Looked up before by_id_.erase(it), because the device is read through that iterator.
    const auto of_device = by_device_.find(it->second.device);
    if (of_device != by_device_.end()) {
        of_device->second.erase(request);
        if (of_device->second.empty())
            by_device_.erase(of_device);
    }
    by_id_.erase(it);
    return true;
}

std::vector<int32_t> PendingRequests::of_device(void *device) const {
    const auto it = by_device_.find(device);
    if (it == by_device_.end())
        return {};
    return std::vector<int32_t>(it->second.begin(), it->second.end());
}

std::vector<void *> PendingRequests::devices() const {
    std::vector<void *> devices;
    devices.reserve(by_device_.size());
    for (const auto &[device, requests] : by_device_) {
        if (device != nullptr)
            devices.push_back(device);
    }
    return devices;
}

void PendingRequests::clear() {
    by_id_.clear();
    by_device_.clear();
}

} // namespace orvane::sim
