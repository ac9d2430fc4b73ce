// What a Motion-JPEG AVI file says about itself, read with the RIFF walker
// and cross-checked: header counts against the frames, index against chunks.
#ifndef MEDIA_TESTS_AVI_READER_H
#define MEDIA_TESTS_AVI_READER_H

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

struct AviContents {
    uint32_t header_frames = 0;               // avih
    uint32_t header_flags = 0;                // avih
    uint32_t width = 0;                       // avih
    uint32_t height = 0;                      // avih
    uint32_t stream_frames = 0;               // strh length
    uint32_t rate = 0;                        // strh
    uint32_t scale = 0;                       // strh
    uint32_t compression = 0;                 // strf, as a little-endian fourcc
    std::vector<std::vector<uint8_t>> frames; // '00dc' payloads in file order
    bool indexed = false;                     // an idx1 chunk is present
};

// Fails with the reason when the file is not a well-formed recording: a bad
// chunk tree, missing headers, or an index that does not match the chunks.
::testing::AssertionResult read_avi(const std::vector<uint8_t> &file, AviContents &contents);

#endif
