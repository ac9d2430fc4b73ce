// SHA-256 of a byte run, the digest call records keep of every string (and
// the only thing they keep of a password).
#ifndef QZSIM_CORE_SHA256_H
#define QZSIM_CORE_SHA256_H

#include <array>
#include <cstddef>
#include <cstdint>

namespace qzsim {

using Sha256Digest = std::array<uint8_t, 32>;

Sha256Digest sha256(const void *data, std::size_t length);

} // namespace qzsim

#endif
