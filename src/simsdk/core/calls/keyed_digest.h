// The digest call records keep of every string (and the only thing they keep
// of a password): HMAC-SHA-256 under a key drawn at random once per process.
// It tells whether a string was a given one, through this process, but a
// digest read out of a record cannot be looked up in a dictionary.
#ifndef QZSIM_CORE_CALLS_KEYED_DIGEST_H
#define QZSIM_CORE_CALLS_KEYED_DIGEST_H

#include <cstddef>

#include "core/runtime/platform.h"

namespace orvane::sim {

platform::Digest keyed_digest(const void *data, std::size_t length) noexcept;

} // namespace orvane::sim

#endif
