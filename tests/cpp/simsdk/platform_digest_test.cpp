// The platform layer's keyed digest and random source.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/platform.h"

namespace {

std::string hex(const qzsim::platform::Digest &digest) {
    std::string text;
    // Room for two hex digits and the terminating NUL. The %02x format keeps a leading zero, so
    // 0x0b adds "0b" and the text is two characters for each byte, as the expected strings are
    // written.
    char pair[3];
    for (uint8_t byte : digest) {
        std::snprintf(pair, sizeof pair, "%02x", byte);
        text += pair;
    }
    return text;
}

std::string hmac(const std::string &key, const std::string &data) {
    // The lengths come from size() and not from a terminator, so a key or message may hold any
    // byte value, and an empty one is passed as length 0.
    return hex(qzsim::platform::hmac_sha256(reinterpret_cast<const uint8_t *>(key.data()), key.size(), data.data(),
                                            data.size()));
}

TEST(PlatformDigest, HmacSha256MatchesTheReferenceVectors) {
    // RFC 4231 cases 1, 2 and 6 (a key longer than the hash's block), and an
    // empty key and message.
    struct Case {
        std::string key, data;
        const char *expected;
    } cases[] = {
        {std::string(20, '\x0b'), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {"", "", "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"},
    };
    for (const Case &c : cases) EXPECT_EQ(hmac(c.key, c.data), c.expected) << c.data;
}

TEST(PlatformDigest, RandomBytesFillTheBufferAnew) {
    using Bytes = std::array<uint8_t, 64>;
    // Both buffers start zeroed, so a random_bytes that reported success without writing would
    // leave first equal to Bytes{} and to second, and both comparisons below would fail.
    Bytes first{}, second{};
    ASSERT_TRUE(qzsim::platform::random_bytes(first.data(), first.size()));
    ASSERT_TRUE(qzsim::platform::random_bytes(second.data(), second.size()));
    EXPECT_NE(first, Bytes{}); // 2^-512 to fail by chance
    EXPECT_NE(first, second);
    // Asking for nothing succeeds, even with a null pointer.
    EXPECT_TRUE(qzsim::platform::random_bytes(nullptr, 0));
}

} // namespace
