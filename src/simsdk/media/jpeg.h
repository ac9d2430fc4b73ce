// RGB24 <-> JPEG in memory. Every call is self-contained (no shared state), so
// any number of threads may code frames at once.
#ifndef SIMSDK_MEDIA_JPEG_H
#define SIMSDK_MEDIA_JPEG_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvane::sim::media {

constexpr int kDefaultJpegQuality = 80;

// Baseline JPEG of an RGB24 picture (row-major, no row padding; `size` must be
// width * height * 3). `quality` is clamped to 1..100. On failure (bad
// arguments, or any error the codec reports, such as a side over 65500) the
// result is empty and, when `error` is given, it receives a short reason.
std::vector<uint8_t> encode_jpeg(const uint8_t *rgb, size_t size, int width, int height,
                                 int quality = kDefaultJpegQuality, std::string *error = nullptr);

struct DecodedJpeg {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb; // empty when decoding failed
};

// For checking what was encoded (tests, diagnostics): any JPEG to RGB24.
// Refuses pictures over 64 Mpixel, so that a corrupt header cannot make it
// allocate gigabytes.
DecodedJpeg decode_jpeg(const uint8_t *data, size_t size, std::string *error = nullptr);

struct PictureSize {
    int width = 0;
    int height = 0;
    bool operator==(const PictureSize &other) const { return width == other.width && height == other.height; }
    bool operator!=(const PictureSize &other) const { return !(*this == other); }
};

// The picture size a JPEG's header gives, without decoding it; {0, 0} when
// the data holds no readable header.
PictureSize jpeg_picture_size(const uint8_t *data, size_t size);

// The JPEG's picture scaled to `width` x `height` (bilinear) and coded anew;
// empty when it cannot be decoded or memory runs out.
std::vector<uint8_t> scale_jpeg(const uint8_t *data, size_t size, int width, int height,
                                int quality = kDefaultJpegQuality);

} // namespace orvane::sim::media

#endif
