#include "core/keyed_digest.h"

#include <random>

namespace qzsim {

namespace {

using Key = std::array<uint8_t, 32>;

Key process_key() {
    Key key{};
    if (platform::random_bytes(key.data(), key.size())) return key;
    // The system's source failed: the standard library's is the next best.
    std::random_device device;
    for (uint8_t &byte : key) byte = static_cast<uint8_t>(device());
    return key;
}

} // namespace

platform::Digest keyed_digest(const void *data, std::size_t length) {
    static const Key key = process_key();
    return platform::hmac_sha256(key.data(), key.size(), data, length);
}

} // namespace qzsim
