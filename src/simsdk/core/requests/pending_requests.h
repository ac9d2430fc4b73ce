// The accepted requests not yet claimed by an answer, by ID and by device:
// what a device's delete settles costs what that device has pending, not
// what every device has. Guarded by the simulator lock.
#ifndef QZSIM_CORE_REQUESTS_PENDING_REQUESTS_H
#define QZSIM_CORE_REQUESTS_PENDING_REQUESTS_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

#include "core/requests/pending_request.h"

namespace orvane::sim {

class PendingRequests {
public:
    using ById = std::map<int32_t, PendingRequest>;

    bool contains(int32_t request) const { return by_id_.count(request) != 0; }
    // Null when `request` is not pending.
    PendingRequest *find(int32_t request);
    // If memory runs out, nothing is added.
    void add(int32_t request, const PendingRequest &entry);
    // False when `request` was not pending.
    bool erase(int32_t request);
    std::size_t size() const { return by_id_.size(); }

    // Every pending request, in ID order.
    const ById &all() const { return by_id_; }
    // The pending requests of `device` (null: the app requests), in ID order.
    std::vector<int32_t> of_device(void *device) const;
    // The devices with a request pending, the app (null) left out.
    std::vector<void *> devices() const;

    void clear();

private:
    ById by_id_;
    std::unordered_map<void *, std::set<int32_t>> by_device_;
};

} // namespace orvane::sim

#endif
