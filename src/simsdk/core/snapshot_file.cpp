#include "core/snapshot_file.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace qzsim {

bool write_snapshot_file(const std::string &utf8_path, const std::vector<uint8_t> &jpeg) {
    const std::filesystem::path path = std::filesystem::u8path(utf8_path);
    bool written = false;
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (!out.is_open()) return false;
        out.write(reinterpret_cast<const char *>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
        out.close(); // flushes: a full disk shows here at the latest
        written = !out.fail();
    }
    // Only a file is removed: the path may name a device.
    std::error_code ignored;
    if (!written && std::filesystem::is_regular_file(path, ignored)) std::filesystem::remove(path, ignored);
    return written;
}

} // namespace qzsim
