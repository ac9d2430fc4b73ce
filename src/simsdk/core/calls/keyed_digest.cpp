#include "core/calls/keyed_digest.h"

#include <random>

namespace orvane::sim {

namespace {

using Key = std::array<uint8_t, 32>;

Key process_key() {
    Key key{};
    if (platform::random_bytes(key.data(), key.size()))
        return key;
    // The system's source failed: the standard library's is the next best.
    // Nothing may throw here: call records are made before an export's
    // boundary (boundary.h).
    try {
        std::random_device device;
        for (uint8_t &byte : key)
            byte = static_cast<uint8_t>(device());
    } catch (...) {
    }
    return key;
}

} // namespace

platform::Digest keyed_digest(const void *data, std::size_t length) noexcept {
    static const Key key = process_key();
    return platform::hmac_sha256(key.data(), key.size(), data, length);
}

} // namespace orvane::sim
