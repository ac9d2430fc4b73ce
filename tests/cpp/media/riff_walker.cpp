/*
 * Parses RIFF bytes held in memory. walk_riff hands the whole buffer to walk_children, which reads
 * one chunk after another and calls itself for the contents of each RIFF or LIST chunk. The first
 * fault is written to the shared `problem` string, and a non-empty string stops the loops at every
 * level.
 */
#include "riff_walker.h"

namespace {

bool is_list(const std::string &id) { return id == "RIFF" || id == "LIST"; }

std::string fourcc_at(const std::vector<uint8_t> &bytes, size_t offset) {
    return std::string(reinterpret_cast<const char *>(bytes.data() + offset), 4);
}

// Reads the chunks in [begin, end) into `parent`.
void walk_children(const std::vector<uint8_t> &file, size_t begin, size_t end, RiffChunk &parent,
                   std::string &problem) {
    size_t at = begin;
    while (problem.empty() && at < end) {
        if (end - at < 8) {
            problem = "a chunk header is cut off at " + std::to_string(at);
            return;
        }
        RiffChunk chunk;
        chunk.id = fourcc_at(file, at);
        chunk.offset = at;
        chunk.size = read_u32(file, at + 4);
        // Odd-sized data is followed by a pad byte that the stored size leaves out: size 5 moves
        // on by 8 + 6 = 14 bytes.
        const size_t padded = chunk.size + (chunk.size & 1u);
        // The subtraction cannot wrap, since the header check above left at least 8 bytes.
        if (padded > end - at - 8) {
            problem = "chunk '" + chunk.id + "' at " + std::to_string(at) + " runs past its parent";
            return;
        }
        if (is_list(chunk.id)) {
            if (chunk.size < 4) {
                problem = "list at " + std::to_string(at) + " has no type";
                return;
            }
            chunk.list_type = fourcc_at(file, at + 8);
            // Children start after the 8-byte header and the 4-byte type. The end leaves out the
            // pad byte, which would otherwise be reported as a cut-off header.
            walk_children(file, at + 12, at + 8 + chunk.size, chunk, problem);
        }
        // Added even when a fault was found inside it, so the caller gets the part of the tree
        // read so far.
        parent.children.push_back(std::move(chunk));
        at += 8 + padded;
    }
}

} // namespace

// Looks at direct children only; deeper chunks need one find per level. The pointer is into
// `children` and holds only while that vector is unchanged.
const RiffChunk *RiffChunk::find(std::string_view id_or_list_type) const {
    for (const RiffChunk &child : children) {
        if (child.id == id_or_list_type || child.list_type == id_or_list_type) {
            return &child;
        }
    }
    return nullptr;
}

uint16_t read_u16(const std::vector<uint8_t> &bytes, size_t offset) {
    // Little-endian: bytes 34 12 give 0x1234. at() throws std::out_of_range past the end.
    return static_cast<uint16_t>(bytes.at(offset) | bytes.at(offset + 1) << 8);
}

uint32_t read_u32(const std::vector<uint8_t> &bytes, size_t offset) {
    return read_u16(bytes, offset) | static_cast<uint32_t>(read_u16(bytes, offset + 2)) << 16;
}

RiffChunk walk_riff(const std::vector<uint8_t> &file, std::string &problem) {
    problem.clear();
    RiffChunk file_root;
    walk_children(file, 0, file.size(), file_root, problem);
    if (!problem.empty()) {
        // Several top-level chunks may have been read before the fault; only the first is
        // returned.
        return file_root.children.empty() ? RiffChunk{} : file_root.children.front();
    }
    // Catches an empty file, which has no chunk, and a second chunk after the first.
    if (file_root.children.size() != 1 || file_root.children.front().id != "RIFF") {
        problem = "the file is not one RIFF chunk";
        return RiffChunk{};
    }
    return file_root.children.front();
}
