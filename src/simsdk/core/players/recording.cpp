#include "core/players/recording.h"

#include <memory>
#include <system_error>
#include <utility>

#include "QZOpenSDK_C.h"
#include "core/runtime/platform.h"
#include "media/jpeg.h"

namespace orvane::sim {

namespace {

using media::AviStatus;

// A failure at the start, before RecordStart.
int32_t open_failure_code(AviStatus status) {
    return status == AviStatus::DiskFull ? QZPLAYER_RECORD_FULL_DISK : QZPLAYER_RECORD_IO_ERROR;
}

// A failure of a recording under way: its file keeps the frames so far.
int32_t write_failure_code(AviStatus status) {
    switch (status) {
    case AviStatus::DiskFull:
    case AviStatus::FileFull:
        return QZPLAYER_RECORD_END_WITH_FULL_DISK;
    case AviStatus::WriteFailed:
        return QZPLAYER_RECORD_IO_ERROR;
    default:
        return QZPLAYER_RECORD_ERROR;
    }
}

std::filesystem::path file_path(const std::string &utf8) {
    // u8path keeps every byte on POSIX and converts to the wide form Windows needs.
    return std::filesystem::u8path(utf8);
}

} // namespace

Recording::Recording(std::string path, const media::AviVideoFormat &format, uint64_t max_file_bytes)
    : path_(std::move(path)), format_(format), min_frames_(format.rate_numerator / format.rate_denominator),
      writer_(max_file_bytes), picture_{format.width, format.height} {}

std::optional<int32_t> Recording::open() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (ended_)
        return std::nullopt;
    // Only a regular file: a pipe would hold the open (and this lock) for good.
    const std::filesystem::path file = file_path(path_);
    std::unique_ptr<media::AviOutput> output =
        media::avi_file_output(platform::open_regular_file_for_writing(file), file);
    const AviStatus status = output ? writer_.open(std::move(output), format_) : AviStatus::OpenFailed;
    if (status == AviStatus::Ok)
        return QZPLAYER_RECORD_OK;
    ended_ = true;
    // A file that could be created but not even given its headers is no recording.
    if (status != AviStatus::OpenFailed)
        remove_file();
    return open_failure_code(status);
}

Recording::Appended Recording::append(const std::vector<uint8_t> &jpeg) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (ended_ || !writer_.is_open())
        return {};
    const media::PictureSize size = media::jpeg_picture_size(jpeg.data(), jpeg.size());
    if (writer_.frame_count() == 0) {
        // The quality may have changed since the start: the first frame sets the size.
        if (writer_.set_picture_size(size.width, size.height) == AviStatus::Ok)
            picture_ = size;
    }
    std::vector<uint8_t> scaled;
    if (size != picture_) {
        scaled = media::scale_jpeg(jpeg.data(), jpeg.size(), picture_.width, picture_.height);
        if (scaled.empty())
            return {end_on_write_failure_locked(AviStatus::InvalidArgument), std::nullopt};
    }
    const AviStatus status = writer_.append_frame(scaled.empty() ? jpeg : scaled);
    if (status != AviStatus::Ok)
        return {end_on_write_failure_locked(status), std::nullopt};
    const uint32_t frames = writer_.frame_count();
    if (frames % min_frames_ != 0)
        return {};
    return {std::nullopt, static_cast<int32_t>(frames / min_frames_)};
}

std::optional<int32_t> Recording::finish() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (ended_)
        return std::nullopt;
    ended_ = true;
    // Its open came first on the lane and ended it if it failed.
    if (!writer_.is_open())
        return QZPLAYER_RECORD_ERROR;
    const uint32_t frames = writer_.frame_count();
    const AviStatus status = writer_.close();
    if (status != AviStatus::Ok)
        return write_failure_code(status);
    if (frames < min_frames_) {
        remove_file();
        return QZPLAYER_RECORD_TOO_SHORT;
    }
    return QZPLAYER_RECORD_OK;
}

void Recording::abandon() {
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
    if (writer_.is_open())
        writer_.close();
}

std::optional<int32_t> Recording::end_on_write_failure_locked(AviStatus status) {
    ended_ = true;
    writer_.close(); // keeps what was written; the write failure is the one to report
    return write_failure_code(status);
}

void Recording::remove_file() const {
    std::error_code ignored;
    if (std::filesystem::is_regular_file(file_path(path_), ignored))
        std::filesystem::remove(file_path(path_), ignored);
}

} // namespace orvane::sim
