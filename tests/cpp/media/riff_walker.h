// Reads a RIFF file back into its tree of chunks, checking that every chunk
// lies inside its parent, so that tests see the file as a strict reader would.
#ifndef MEDIA_TESTS_RIFF_WALKER_H
#define MEDIA_TESTS_RIFF_WALKER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct RiffChunk {
    std::string id;        // the four characters
    std::string list_type; // of a RIFF or LIST chunk, else empty
    size_t offset = 0;     // of the chunk's id in the file
    uint32_t size = 0;     // as stored: the data, without the pad byte
    std::vector<RiffChunk> children;

    size_t data_offset() const { return offset + 8; }
    // The first child with this id, or the first list of this type.
    const RiffChunk *find(std::string_view id_or_list_type) const;
};

uint16_t read_u16(const std::vector<uint8_t> &bytes, size_t offset);
uint32_t read_u32(const std::vector<uint8_t> &bytes, size_t offset);

// The top chunk must cover the whole file exactly. On a structural fault
// `problem` says where, and the result is incomplete.
RiffChunk walk_riff(const std::vector<uint8_t> &file, std::string &problem);

#endif
