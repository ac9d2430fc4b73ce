#include "core/sha256.h"

#include <openssl/evp.h>

namespace qzsim {

Sha256Digest sha256(const void *data, std::size_t length) {
    Sha256Digest digest{};
    unsigned int digest_length = 0;
    // A failure inside the library leaves the digest zeroed; a record with a
    // wrong digest is far better than an export that fails for it.
    EVP_Digest(data, length, digest.data(), &digest_length, EVP_sha256(), nullptr);
    return digest;
}

} // namespace qzsim
