// The simulator's platform layer: what each operating system's back end must
// give the same way.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#  include <process.h>
#else
#  include <pthread.h>
#endif

#include "core/platform.h"
#include "sim_test_support.h"

namespace {

using qzsim::platform::Digest;
using qzsim::platform::FrameExit;

// The published HMAC-SHA-256 test vectors: a short key, a key shorter than
// a block, and one longer than a block (hashed first); and an empty key and
// message.
TEST(PlatformTest, HmacSha256GivesThePublishedDigests) {
    struct Case {
        std::vector<uint8_t> key;
        std::string data;
        const char *digest;
    } cases[] = {
        {std::vector<uint8_t>(20, 0x0b), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {{'J', 'e', 'f', 'e'}, "what do ya want for nothing?",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {std::vector<uint8_t>(131, 0xaa), "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {{}, "", "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.data);
        const Digest digest = qzsim::platform::hmac_sha256(c.key.data(), c.key.size(), c.data.data(), c.data.size());
        EXPECT_EQ(simtest::hex(digest.data(), digest.size()), c.digest);
    }
}

TEST(PlatformTest, RandomBytesFillTheWholeBuffer) {
    std::vector<uint8_t> first(4096, 0), second(4096, 0);
    ASSERT_TRUE(qzsim::platform::random_bytes(first.data(), first.size()));
    ASSERT_TRUE(qzsim::platform::random_bytes(second.data(), second.size()));
    EXPECT_NE(first, second);
    // A zero byte anywhere in the last 64 is likely; all 64 zero is not: the end is filled too.
    EXPECT_NE(std::vector<uint8_t>(first.end() - 64, first.end()), std::vector<uint8_t>(64, 0));
    EXPECT_TRUE(qzsim::platform::random_bytes(nullptr, 0));
}

// With libc++ on glibc a thread cannot be ended through C++ frames (see
// CMakeLists.txt).
#if defined(_WIN32) || defined(__GLIBCXX__)
// Ends the calling thread as an interpreter ends one that wants its lock
// while it finalises: Windows does not unwind it, glibc does.
[[noreturn]] void end_this_thread() {
#if defined(_WIN32)
    _endthreadex(0);
#else
    pthread_exit(nullptr);
#endif
    for (;;) {
    }
}

// A thread ended inside frames leaves each of them once, innermost first,
// just as one that returns does; a frame already left is not left again.
TEST(PlatformTest, AThreadEndedInsideFramesLeavesEachOnceInnermostFirst) {
    struct Note {
        std::vector<int> *left;
        int frame;
        static void leave(void *note) {
            auto *n = static_cast<Note *>(note);
            n->left->push_back(n->frame);
        }
    };
    for (const bool ended : {false, true}) {
        SCOPED_TRACE(ended ? "ended" : "returned");
        std::vector<int> left;
        Note notes[] = {{&left, 1}, {&left, 2}, {&left, 3}};
        std::thread([&] {
            FrameExit outer(&Note::leave, &notes[0]);
            { FrameExit done(&Note::leave, &notes[1]); }
            FrameExit inner(&Note::leave, &notes[2]);
            if (ended) end_this_thread();
        }).join();
        EXPECT_EQ(left, (std::vector<int>{2, 3, 1}));
    }
}
#endif

} // namespace
