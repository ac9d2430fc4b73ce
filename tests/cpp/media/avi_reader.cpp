/*
 * Turns the bytes of an AVI file into plain values that tests can compare. It walks the chunk tree
 * first, then finds the headers and checks their sizes before it reads fields at fixed offsets,
 * copies out the frames and finally compares the index with the chunks. The first problem ends the
 * reading with a reason, and by then the contents may be partly filled. Frame counts from the
 * headers are passed on as found, for the caller to compare.
 */
#include "avi_reader.h"

#include <cstddef>
#include <initializer_list>
#include <string>

#include "riff_walker.h"

namespace {

using ::testing::AssertionFailure;
using ::testing::AssertionResult;
using ::testing::AssertionSuccess;

// A Motion-JPEG frame decodes without its neighbours, so check_index expects this flag on every
// entry.
constexpr uint32_t kKeyFrameFlag = 0x10;

// Follows one child per step and returns null at the first missing one. The result points into the
// tree under root, so it must not outlive that tree.
const RiffChunk *find_path(const RiffChunk &root, std::initializer_list<const char *> path) {
    const RiffChunk *chunk = &root;
    for (const char *step : path) {
        chunk = chunk->find(step);
        if (chunk == nullptr) {
            return nullptr;
        }
    }
    return chunk;
}

AssertionResult check_index(const std::vector<uint8_t> &file, const RiffChunk &index, const RiffChunk &movi) {
    const std::vector<RiffChunk> &chunks = movi.children;
    // An entry is 16 bytes: id, flags, offset and size, 4 bytes each. Requiring the exact total
    // also keeps the reads in the loop inside the index.
    if (index.size != chunks.size() * 16) {
        return AssertionFailure() << "idx1 has " << index.size / 16 << " entries for " << chunks.size() << " frames";
    }
    // Offsets count from the 'movi' list type, 4 bytes after the list's header.
    const size_t base = movi.data_offset();
    for (size_t i = 0; i < chunks.size(); ++i) {
        const size_t entry = index.data_offset() + i * 16;
        const std::string id(reinterpret_cast<const char *>(file.data() + entry), 4);
        const uint32_t flags = read_u32(file, entry + 4);
        const uint32_t offset = read_u32(file, entry + 8);
        const uint32_t size = read_u32(file, entry + 12);
        // Entries must be in the order of the chunks. The size is that of the payload alone, so a
        // 101-byte frame is listed as 101 although a pad byte follows it.
        if (id != "00dc" || flags != kKeyFrameFlag || base + offset != chunks[i].offset || size != chunks[i].size) {
            return AssertionFailure() << "idx1 entry " << i << " (" << id << ", flags " << flags << ", offset "
                                      << offset << ", size " << size << ") does not describe chunk at "
                                      << chunks[i].offset << " of size " << chunks[i].size;
        }
    }
    return AssertionSuccess();
}

} // namespace

AssertionResult read_avi(const std::vector<uint8_t> &file, AviContents &contents) {
    std::string problem;
    const RiffChunk root = walk_riff(file, problem);
    if (!problem.empty()) {
        return AssertionFailure() << problem;
    }
    if (root.list_type != "AVI ") {
        return AssertionFailure() << "RIFF type '" << root.list_type << "'";
    }
    const RiffChunk *main_header = find_path(root, {"hdrl", "avih"});
    const RiffChunk *stream_header = find_path(root, {"hdrl", "strl", "strh"});
    const RiffChunk *format = find_path(root, {"hdrl", "strl", "strf"});
    const RiffChunk *movi = root.find("movi");
    if (main_header == nullptr || stream_header == nullptr || format == nullptr || movi == nullptr) {
        return AssertionFailure() << "avih, strh, strf or movi is missing";
    }
    // Must come before the field reads below, which take the chunks to be long enough for their
    // fixed offsets.
    if (main_header->size != 56 || stream_header->size != 56 || format->size != 40) {
        return AssertionFailure() << "a header has the wrong size";
    }
    const size_t avih = main_header->data_offset();
    contents.header_flags = read_u32(file, avih + 12);
    contents.header_frames = read_u32(file, avih + 16);
    contents.width = read_u32(file, avih + 32);
    contents.height = read_u32(file, avih + 36);
    const size_t strh = stream_header->data_offset();
    if (std::string(reinterpret_cast<const char *>(file.data() + strh), 4) != "vids") {
        return AssertionFailure() << "the stream is not video";
    }
    // Rate divided by scale gives frames per second, so 30000 and 1001 mean about 29.97.
    contents.scale = read_u32(file, strh + 20);
    contents.rate = read_u32(file, strh + 24);
    contents.stream_frames = read_u32(file, strh + 32);
    contents.compression = read_u32(file, format->data_offset() + 16);

    // Lets a caller reuse the same contents without keeping frames from an earlier file.
    contents.frames.clear();
    for (const RiffChunk &chunk : movi->children) {
        if (chunk.id != "00dc") {
            return AssertionFailure() << "unexpected chunk '" << chunk.id << "' among the frames";
        }
        const auto data = file.begin() + static_cast<std::ptrdiff_t>(chunk.data_offset());
        contents.frames.emplace_back(data, data + chunk.size);
    }
    // A missing index is not an error here, since a recording that ran out of disk space can end
    // without one. Callers check the indexed flag instead.
    const RiffChunk *index = root.find("idx1");
    contents.indexed = index != nullptr;
    return index == nullptr ? AssertionSuccess() : check_index(file, *index, *movi);
}
