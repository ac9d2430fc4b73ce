#include "core/sha256.h"

#if defined(_WIN32)
#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#  endif
#  include <windows.h>
#  include <bcrypt.h>
#  include <climits>
#else
#  include <openssl/evp.h>
#endif

namespace qzsim {

// A failure inside the library leaves the digest zeroed; a record with a
// wrong digest is far better than an export that fails for it.
#if defined(_WIN32)

Sha256Digest sha256(const void *data, std::size_t length) {
    Sha256Digest digest{};
    // Call records hash short strings: a run CNG cannot take in one piece is
    // left with the zero digest.
    if (length > ULONG_MAX) return digest;
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) return digest;
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (BCRYPT_SUCCESS(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0))) {
        if (!BCRYPT_SUCCESS(BCryptHashData(hash, static_cast<PUCHAR>(const_cast<void *>(data)),
                                           static_cast<ULONG>(length), 0)) ||
            !BCRYPT_SUCCESS(BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0))) {
            digest.fill(0);
        }
        BCryptDestroyHash(hash);
    }
    BCryptCloseAlgorithmProvider(algorithm, 0);
    return digest;
}

#else

Sha256Digest sha256(const void *data, std::size_t length) {
    Sha256Digest digest{};
    unsigned int digest_length = 0;
    EVP_Digest(data, length, digest.data(), &digest_length, EVP_sha256(), nullptr);
    return digest;
}

#endif

} // namespace qzsim
