#include "avi_output.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <utility>

namespace orvane::sim::media {

const char *to_string(AviStatus status) {
    switch (status) {
    case AviStatus::Ok:
        return "ok";
    case AviStatus::OpenFailed:
        return "cannot open the file";
    case AviStatus::DiskFull:
        return "disk full";
    case AviStatus::WriteFailed:
        return "write error";
    case AviStatus::FileFull:
        return "file size limit reached";
    case AviStatus::InvalidArgument:
        return "invalid argument";
    case AviStatus::NotOpen:
        return "not recording";
    case AviStatus::AlreadyOpen:
        return "already recording";
    }
    return "unknown";
}

namespace {

// Read right after the failing call, before anything else can change errno.
AviStatus status_from_errno() { return errno == ENOSPC ? AviStatus::DiskFull : AviStatus::WriteFailed; }

std::FILE *open_for_writing(const std::filesystem::path &path) {
#ifdef _WIN32
    // The wide-character call: the narrow one would lose names outside the
    // process's code page.
    return _wfopen(path.c_str(), L"wb");
#else
    return std::fopen(path.c_str(), "wb");
#endif
}

class FileOutput final : public AviOutput {
public:
    FileOutput(std::FILE *file, std::filesystem::path path) : file_(file), path_(std::move(path)) {}

    ~FileOutput() override {
        if (file_ != nullptr) {
            std::fclose(file_);
        }
    }

    AviStatus write(const void *data, size_t size) override {
        const size_t written = std::fwrite(data, 1, size, file_);
        position_ += written;
        end_ = std::max(end_, position_);
        if (written != size) {
            const AviStatus status = status_from_errno();
            std::clearerr(file_);
            return status;
        }
        return AviStatus::Ok;
    }

    AviStatus seek(uint64_t offset) override {
        // The writer keeps files below 1 GiB, so a long (32 bits on Windows) holds any offset.
        if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0) {
            return status_from_errno();
        }
        position_ = offset;
        return AviStatus::Ok;
    }

    AviStatus finish(uint64_t final_size) override {
        const int closed = std::fclose(file_);
        file_ = nullptr;
        if (closed != 0) {
            return status_from_errno();
        }
        std::error_code error;
        // Only a regular file is cut: the path could name a device.
        if (end_ > final_size && std::filesystem::is_regular_file(path_, error)) {
            std::filesystem::resize_file(path_, final_size, error);
            if (error) {
                return AviStatus::WriteFailed;
            }
        }
        return AviStatus::Ok;
    }

private:
    std::FILE *file_;
    std::filesystem::path path_;
    uint64_t position_ = 0;
    uint64_t end_ = 0; // how far the file has been written
};

} // namespace

std::unique_ptr<AviOutput> open_avi_file(const std::filesystem::path &path) {
    return avi_file_output(open_for_writing(path), path);
}

std::unique_ptr<AviOutput> avi_file_output(std::FILE *file, const std::filesystem::path &path) {
    if (file == nullptr) {
        return nullptr;
    }
    // Unbuffered: a failed write then leaves nothing queued behind it, so the
    // writer can seek back and carry on, and an error belongs to the call
    // that caused it.
    std::setvbuf(file, nullptr, _IONBF, 0);
    return std::make_unique<FileOutput>(file, path);
}

} // namespace orvane::sim::media
