// Live objects by handle. A handle is an opaque value from a counter, never
// an address: a stale or made-up handle is looked up by value and refused,
// never dereferenced, and a deleted object's handle is never issued again.
#ifndef QZSIM_CORE_RUNTIME_HANDLE_REGISTRY_H
#define QZSIM_CORE_RUNTIME_HANDLE_REGISTRY_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <unordered_map>
#include <utility>

namespace orvane::sim {

template <class Record> class HandleRegistry {
public:
    // `kind` (1 to 15) sits in the low bits of every handle, so that a device
    // handle is never also a player handle.
    explicit HandleRegistry(uintptr_t kind) : kind_(kind) {}

    void *add(std::shared_ptr<Record> record) {
        const uintptr_t value = ((kFirstSerial + issued_++) << 4) | kind_;
        live_.emplace(value, std::move(record));
        return reinterpret_cast<void *>(value);
    }

    // Null when `handle` names no live object.
    std::shared_ptr<Record> find(const void *handle) const {
        auto it = live_.find(reinterpret_cast<uintptr_t>(handle));
        return it == live_.end() ? nullptr : it->second;
    }

    // Removes and returns the object; null when `handle` names none.
    std::shared_ptr<Record> take(const void *handle) {
        auto it = live_.find(reinterpret_cast<uintptr_t>(handle));
        if (it == live_.end())
            return nullptr;
        std::shared_ptr<Record> record = std::move(it->second);
        live_.erase(it);
        return record;
    }

    std::size_t size() const { return live_.size(); }

    // Drops every object from the registry without destroying it, and keeps
    // counting: for a forked child, where the objects are the parent's.
    void forget_all() {
        new std::unordered_map<uintptr_t, std::shared_ptr<Record>>(std::move(live_));
        live_.clear();
    }

    // Calls visit(handle, record) for every live object, in no set order.
    // `visit` must not add or remove objects.
    template <class Visit> void for_each(Visit &&visit) const {
        for (const auto &[value, record] : live_)
            visit(reinterpret_cast<void *>(value), *record);
    }

private:
    // Keeps handles clear of small integers a program might pass by mistake.
    static constexpr uintptr_t kFirstSerial = 0x10000;

    uintptr_t kind_;
    uintptr_t issued_ = 0;
    std::unordered_map<uintptr_t, std::shared_ptr<Record>> live_;
};

} // namespace orvane::sim

#endif
