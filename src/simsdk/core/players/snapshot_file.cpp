/*
 * Writes the bytes of a picture to a path in one go and, when the write or the close fails,
 * deletes the regular file left there.
 */
#include "core/players/snapshot_file.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "core/runtime/platform.h"

namespace orvane::sim {

bool write_snapshot_file(const std::string &utf8_path, const std::vector<uint8_t> &jpeg) {
    const std::filesystem::path path = std::filesystem::u8path(utf8_path);
    std::FILE *file = platform::open_regular_file_for_writing(path);
    if (file == nullptr)
        return false;
    const bool complete = std::fwrite(jpeg.data(), 1, jpeg.size(), file) == jpeg.size();
    // Closing flushes: a full disk shows here at the latest.
    const bool written = std::fclose(file) == 0 && complete;
    std::error_code ignored;
    if (!written && std::filesystem::is_regular_file(path, ignored))
        std::filesystem::remove(path, ignored);
    return written;
}

} // namespace orvane::sim
