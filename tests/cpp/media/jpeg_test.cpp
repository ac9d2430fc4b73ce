/*
 * Checks JPEG encoding, decoding, scaling and size reading by a round trip: draw a test pattern,
 * encode it, decode the bytes and measure how far the pixels moved. JPEG is lossy, so pictures are
 * compared by mean difference against a bound, while exact equality is kept for two encodings of
 * the same pixels. Pictures are packed RGB with three bytes a pixel. Failures are expected as
 * empty results, with an error text where the caller passes a string for it.
 */
#include "jpeg.h"

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pattern.h"

namespace {

using orvane::sim::media::decode_jpeg;
using orvane::sim::media::DecodedJpeg;
using orvane::sim::media::encode_jpeg;
using orvane::sim::media::render_test_pattern;

// The text lines are fixed, so two calls with the same size and time draw the same picture and a
// test can draw its reference afresh.
std::vector<uint8_t> pattern(int width, int height, int64_t time_ms = 0) {
    return render_test_pattern(width, height, time_ms, {"Front door", "Channel 1", "2024-05-01 12:34:56"});
}

// Drops the decoder's error text; a failure still shows as an empty picture of width 0.
DecodedJpeg decode(const std::vector<uint8_t> &jpeg) { return decode_jpeg(jpeg.data(), jpeg.size()); }

// Averages over bytes, not pixels: {10, 20} against {13, 16} gives (3 + 4) / 2 = 3.5. The loop
// runs over the length of `a`, so `b` must be at least as long, and callers check the sizes first
// where they could differ. An empty `a` gives 0 / 0, a NaN, which fails any EXPECT_LT.
double mean_absolute_difference(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
    double total = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        total += std::abs(int{a[i]} - int{b[i]});
    }
    return total / static_cast<double>(a.size());
}

TEST(Jpeg, DecodesToTheSamePicture) {
    struct Case {
        int width;
        int height;
        // Mean error per byte. Swapping red and blue costs over 40 at the
        // real sizes; tiny pictures are nearly all edges, which colour
        // subsampling blurs, so they only get a sanity bound.
        double max_error;
    };
    // Odd sides do not fill whole 16x16 blocks.
    for (const Case c : {Case{16, 16, 20}, Case{17, 31, 15}, Case{640, 480, 3}, Case{1280, 720, 3}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const std::vector<uint8_t> pixels = pattern(c.width, c.height);
        std::string error;
        const std::vector<uint8_t> jpeg = encode_jpeg(pixels.data(), pixels.size(), c.width, c.height,
                                                      orvane::sim::media::kDefaultJpegQuality, &error);
        // Stops here on failure, since the checks below would only repeat it without the encoder's
        // reason.
        ASSERT_FALSE(jpeg.empty()) << error;
        const DecodedJpeg image = decode(jpeg);
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        // Must be fatal: the comparison below indexes `pixels` by the length of `image.rgb`.
        ASSERT_EQ(image.rgb.size(), pixels.size());
        EXPECT_LT(mean_absolute_difference(image.rgb, pixels), c.max_error);
    }
}

TEST(Jpeg, SizeIsReadFromTheHeaderAndScalingKeepsThePicture) {
    using orvane::sim::media::PictureSize;
    const std::vector<uint8_t> hd = pattern(1280, 720);
    const std::vector<uint8_t> hd_jpeg = encode_jpeg(hd.data(), hd.size(), 1280, 720);
    EXPECT_EQ(orvane::sim::media::jpeg_picture_size(hd_jpeg.data(), hd_jpeg.size()), (PictureSize{1280, 720}));
    // Opens with the JPEG start marker FF D8, but no frame header follows, so there is no size to
    // read.
    const std::vector<uint8_t> junk = {0xFF, 0xD8, 1, 2, 3};
    EXPECT_EQ(orvane::sim::media::jpeg_picture_size(junk.data(), junk.size()), PictureSize{});
    EXPECT_EQ(orvane::sim::media::jpeg_picture_size(nullptr, 0), PictureSize{});

    // Down and up: the result looks like the pattern drawn at that size.
    for (const PictureSize size : {PictureSize{640, 480}, PictureSize{1920, 1080}}) {
        SCOPED_TRACE(std::to_string(size.width));
        // The source is 16:9 and 640x480 is 4:3, so the scaler has to take the size asked for
        // rather than keep the proportions of the source.
        const std::vector<uint8_t> scaled =
            orvane::sim::media::scale_jpeg(hd_jpeg.data(), hd_jpeg.size(), size.width, size.height);
        const DecodedJpeg image = decode(scaled);
        // Both sides are fatal checks because the comparison below needs buffers of equal length.
        // Its reference is encoded and decoded too, so both pictures carry JPEG loss and the bound
        // mostly measures the scaling.
        ASSERT_EQ(image.width, size.width);
        ASSERT_EQ(image.height, size.height);
        // The pattern's stripes and text do not scale exactly; a wrong sampling
        // (shifted, swapped channels) costs far more.
        EXPECT_LT(mean_absolute_difference(
                      image.rgb, decode(encode_jpeg(pattern(size.width, size.height).data(),
                                                    size_t(size.width) * size.height * 3, size.width, size.height))
                                     .rgb),
                  25);
    }
    // An unreadable source and a zero side both give an empty result.
    EXPECT_TRUE(orvane::sim::media::scale_jpeg(junk.data(), junk.size(), 640, 480).empty());
    EXPECT_TRUE(orvane::sim::media::scale_jpeg(hd_jpeg.data(), hd_jpeg.size(), 0, 480).empty());
}

TEST(Jpeg, QualityTradesSizeForFidelity) {
    const std::vector<uint8_t> pixels = pattern(640, 480);
    // Only the quality varies between calls, so a difference in size or error comes from it alone.
    auto encode_at = [&](int quality) { return encode_jpeg(pixels.data(), pixels.size(), 640, 480, quality); };
    const auto rough = encode_at(20);
    const auto fine = encode_at(95);
    EXPECT_LT(rough.size(), fine.size());
    // The error must fall as the size grows; checking size alone would let a quality setting pass
    // that only adds bytes.
    EXPECT_LT(mean_absolute_difference(decode(fine).rgb, pixels), mean_absolute_difference(decode(rough).rgb, pixels));
    // Out-of-range qualities are clamped, not refused.
    EXPECT_EQ(encode_at(0), encode_at(1));
    // Byte equality works as a test of clamping because the same pixels at the same quality encode
    // to the same bytes.
    EXPECT_EQ(encode_at(1000), encode_at(100));
}

TEST(Jpeg, EncoderFailsWithAReasonInsteadOfEndingTheProcess) {
    // 210000 bytes are exactly one row of 70000 RGB pixels, so the widest case below has a long
    // enough buffer and fails for its width alone.
    const std::vector<uint8_t> pixels(70000 * 3, 128);
    struct Case {
        const char *what;
        const uint8_t *rgb;
        size_t size;
        int width;
        int height;
    };
    // Each case breaks one thing. A 4x4 picture needs 4 * 4 * 3 = 48 bytes, so the null buffer
    // claims the right 48 and the short one stops at 47.
    for (const Case c : {Case{"no buffer", nullptr, 48, 4, 4}, Case{"buffer too short", pixels.data(), 47, 4, 4},
                         Case{"zero width", pixels.data(), 0, 0, 4}, Case{"negative height", pixels.data(), 12, 4, -1},
                         // Past the format's limit: refused by the codec itself.
                         Case{"70000 wide", pixels.data(), pixels.size(), 70000, 1}}) {
        SCOPED_TRACE(c.what);
        std::string error;
        // Getting to the next case is part of the check: a codec error that ended the process
        // would take the whole test program with it.
        EXPECT_TRUE(encode_jpeg(c.rgb, c.size, c.width, c.height, 80, &error).empty());
        EXPECT_FALSE(error.empty());
    }
}

TEST(Jpeg, DecoderFailsOnDataThatIsNoJpeg) {
    const std::vector<uint8_t> garbage(1000, 0x5A);
    const std::vector<uint8_t> only_start_marker = {0xFF, 0xD8};
    // Three ways to be no JPEG: no start marker at all, a start marker with nothing after it, and
    // no bytes, where data() may be null.
    for (const std::vector<uint8_t> &data : {garbage, only_start_marker, std::vector<uint8_t>{}}) {
        std::string error;
        const DecodedJpeg image = decode_jpeg(data.data(), data.size(), &error);
        EXPECT_TRUE(image.rgb.empty());
        EXPECT_EQ(image.width, 0);
        EXPECT_FALSE(error.empty());
    }
}

TEST(Jpeg, ConcurrentEncodingGivesTheSameBytesAsSerial) {
    constexpr int kThreads = 4;
    constexpr int kFramesEach = 5;
    std::vector<std::vector<uint8_t>> pictures;
    std::vector<std::vector<uint8_t>> expected;
    for (int i = 0; i < kFramesEach; ++i) {
        // Times 0, 40, ... 160 ms make the five pictures differ, so a result that landed in the
        // wrong place would show.
        pictures.push_back(pattern(320, 240, i * 40));
        expected.push_back(encode_jpeg(pictures.back().data(), pictures.back().size(), 320, 240));
    }
    // Sized before the threads start, so the outer vector never moves and each thread appends to
    // its own element without a lock.
    std::vector<std::vector<std::vector<uint8_t>>> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // `t` is captured by value because the loop changes it while threads run. The rest is
        // captured by reference, which holds because the threads are joined before those variables
        // go out of scope.
        threads.emplace_back([&, t] {
            for (const auto &picture : pictures) {
                results[t].push_back(encode_jpeg(picture.data(), picture.size(), 320, 240));
            }
        });
    }
    // All threads must be done before the results are read below.
    for (std::thread &thread : threads) {
        thread.join();
    }
    for (const auto &result : results) {
        EXPECT_EQ(result, expected);
    }
}

} // namespace
