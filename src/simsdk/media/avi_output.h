// Where an AVI recording's bytes go: a file normally; tests put a fake disk
// behind the same interface to see how the writer copes with running full.
#ifndef SIMSDK_MEDIA_AVI_OUTPUT_H
#define SIMSDK_MEDIA_AVI_OUTPUT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace orvane::sim::media {

enum class AviStatus {
    Ok,
    OpenFailed,      // the path cannot be created for writing
    DiskFull,        // the device has no room left
    WriteFailed,     // any other input/output error
    FileFull,        // the frame would take the file past the RIFF size limit
    InvalidArgument, // bad format, or a frame that is not a JPEG
    NotOpen,         // nothing is being recorded
    AlreadyOpen,     // open() during a recording
};

const char *to_string(AviStatus status);

class AviOutput {
public:
    virtual ~AviOutput() = default;

    // At the current position, which then moves past the bytes.
    virtual AviStatus write(const void *data, size_t size) = 0;
    virtual AviStatus seek(uint64_t offset) = 0;
    // The last call: the output is complete at `final_size` bytes, and any
    // bytes beyond it (left by a write that failed part way) are dropped.
    virtual AviStatus finish(uint64_t final_size) = 0;
};

// Creates or truncates the file. Null when it cannot be opened for writing
// (missing folder, a folder's path, no permission).
std::unique_ptr<AviOutput> open_avi_file(const std::filesystem::path &path);

// The same onto a file the caller opened for writing at `path` (the output
// owns it from then on and closes it); null for a null file.
std::unique_ptr<AviOutput> avi_file_output(std::FILE *file, const std::filesystem::path &path);

} // namespace orvane::sim::media

#endif
