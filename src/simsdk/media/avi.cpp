#include "avi.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace orvane::sim::media {
namespace {

constexpr uint32_t kMainHeaderSize = 56;   // avih
constexpr uint32_t kStreamHeaderSize = 56; // strh
constexpr uint32_t kFormatSize = 40;       // strf: a bitmap info header
constexpr uint32_t kChunkHeaderSize = 8;
constexpr uint32_t kListHeaderSize = 12;
// 4 bytes of list type, then strh and strf with their chunk headers: 4 + 8 + 56 + 8 + 40 = 116.
constexpr uint32_t kStreamListSize = 4 + kChunkHeaderSize + kStreamHeaderSize + kChunkHeaderSize + kFormatSize;
constexpr uint32_t kHeaderListSize = 4 + kChunkHeaderSize + kMainHeaderSize + kChunkHeaderSize + kStreamListSize;
// The RIFF header, the 'hdrl' list and the header of the 'movi' list.
constexpr uint32_t kHeadersSize = kListHeaderSize + kChunkHeaderSize + kHeaderListSize + kListHeaderSize;
static_assert(kHeadersSize == 224, "the fixed headers");
// Index offsets count from the 'movi' list type, the last 4 bytes of the headers.
constexpr uint32_t kFramesListTypeOffset = kHeadersSize - 4;
// Four 32-bit fields, in the order build_index writes them: chunk id, flags, offset, size.
constexpr uint32_t kIndexEntrySize = 16;

constexpr uint32_t kHasIndexFlag = 0x10; // avih: idx1 follows the frames
constexpr uint32_t kKeyFrameFlag = 0x10; // idx1: every JPEG stands alone
constexpr int kMaxSide = 65500;          // what a JPEG can hold

class LittleEndianBytes {
public:
    void u16(uint32_t value) {
        bytes_.push_back(static_cast<uint8_t>(value));
        bytes_.push_back(static_cast<uint8_t>(value >> 8));
    }
    // Values beyond 32 bits are stored as the largest 32-bit number rather than wrapped to a small
    // one.
    void u32(uint64_t value) {
        const auto clamped = static_cast<uint32_t>(std::min<uint64_t>(value, std::numeric_limits<uint32_t>::max()));
        u16(clamped & 0xFFFF);
        u16(clamped >> 16);
    }
    // The array has five elements because of the literal's NUL, which is not copied.
    void fourcc(const char (&code)[5]) { bytes_.insert(bytes_.end(), code, code + 4); }
    std::vector<uint8_t> take() { return std::move(bytes_); }

private:
    std::vector<uint8_t> bytes_;
};

bool format_valid(const AviVideoFormat &format) {
    return format.width > 0 && format.width <= kMaxSide && format.height > 0 && format.height <= kMaxSide &&
           format.rate_numerator > 0 && format.rate_denominator > 0;
}

uint64_t index_size(size_t frames) { return kChunkHeaderSize + uint64_t{kIndexEntrySize} * frames; }

// The first failure is the one to report; later ones follow from it.
void keep_first_failure(AviStatus &kept, AviStatus next) {
    if (kept == AviStatus::Ok) {
        kept = next;
    }
}

} // namespace

// The 1 GiB ceiling also keeps chunk offsets and sizes within the 32 bits of an index entry.
AviWriter::AviWriter(uint64_t max_file_bytes) : max_file_bytes_(std::min(max_file_bytes, kAviMaxFileBytes)) {}

AviWriter::~AviWriter() {
    if (is_open()) {
        // The status is dropped here, so a caller that must learn of a full disk has to call
        // close() itself.
        close();
    }
}

AviStatus AviWriter::open(const std::filesystem::path &path, const AviVideoFormat &format) {
    if (is_open()) {
        return AviStatus::AlreadyOpen;
    }
    // Checked before the file is created, so bad arguments leave nothing behind.
    if (!format_valid(format)) {
        return AviStatus::InvalidArgument;
    }
    std::unique_ptr<AviOutput> output = open_avi_file(path);
    if (output == nullptr) {
        return AviStatus::OpenFailed;
    }
    return open(std::move(output), format);
}

AviStatus AviWriter::open(std::unique_ptr<AviOutput> output, const AviVideoFormat &format) {
    if (is_open()) {
        return AviStatus::AlreadyOpen;
    }
    if (output == nullptr || !format_valid(format)) {
        return AviStatus::InvalidArgument;
    }
    format_ = format;
    index_.clear();
    frames_end_ = kHeadersSize;
    largest_chunk_ = 0;
    position_lost_ = false;
    const std::vector<uint8_t> headers = build_headers(kHeadersSize, false);
    const AviStatus status = output->write(headers.data(), headers.size());
    if (status == AviStatus::Ok) {
        output_ = std::move(output);
    }
    return status;
}

AviStatus AviWriter::set_picture_size(int width, int height) {
    if (!is_open()) {
        return AviStatus::NotOpen;
    }
    // Changes go to a copy, so a refused size leaves format_ as it was. Nothing is written now;
    // close() picks the new size up when it rebuilds the headers.
    AviVideoFormat resized = format_;
    resized.width = width;
    resized.height = height;
    if (!index_.empty() || !format_valid(resized)) {
        return AviStatus::InvalidArgument;
    }
    format_ = resized;
    return AviStatus::Ok;
}

AviStatus AviWriter::append_frame(const uint8_t *jpeg, size_t size) {
    if (!is_open()) {
        return AviStatus::NotOpen;
    }
    if (jpeg == nullptr || size < 2 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) {
        return AviStatus::InvalidArgument;
    }
    const uint64_t padded = size + (size & 1);
    if (frames_end_ + kChunkHeaderSize + padded + index_size(index_.size() + 1) > max_file_bytes_) {
        return AviStatus::FileFull;
    }
    AviStatus status = return_to_end_of_frames();
    if (status == AviStatus::Ok) {
        status = write_chunk(jpeg, size);
    }
    if (status != AviStatus::Ok) {
        position_lost_ = true;
        return status;
    }
    index_.push_back({static_cast<uint32_t>(frames_end_ - kFramesListTypeOffset), static_cast<uint32_t>(size)});
    frames_end_ += kChunkHeaderSize + padded;
    largest_chunk_ = std::max(largest_chunk_, static_cast<uint32_t>(padded));
    return AviStatus::Ok;
}

AviStatus AviWriter::close() {
    if (!is_open()) {
        return AviStatus::NotOpen;
    }
    AviStatus status = return_to_end_of_frames();
    // Stays at the end of the frames unless the whole index goes out, so that finish() cuts off a
    // partly written index.
    uint64_t file_size = frames_end_;
    bool indexed = false;
    if (status == AviStatus::Ok) {
        const std::vector<uint8_t> index = build_index();
        status = output_->write(index.data(), index.size());
        indexed = status == AviStatus::Ok;
        if (indexed) {
            file_size += index.size();
        }
    }
    // Rewriting the headers takes no new space, so it is tried after any
    // failure: a file without its index still plays.
    const std::vector<uint8_t> headers = build_headers(file_size, indexed);
    // This seek is needed whatever happened before, and the 224 bytes written next cover exactly
    // the old headers, never the first frame.
    AviStatus rewrite = output_->seek(0);
    if (rewrite == AviStatus::Ok) {
        rewrite = output_->write(headers.data(), headers.size());
    }
    keep_first_failure(status, rewrite);
    keep_first_failure(status, output_->finish(file_size));
    // Even after a failure the recording ends here: is_open() turns false and close() cannot be
    // retried.
    output_.reset();
    return status;
}

AviStatus AviWriter::write_chunk(const uint8_t *jpeg, size_t size) {
    LittleEndianBytes header;
    header.fourcc("00dc");
    header.u32(size);
    const std::vector<uint8_t> header_bytes = header.take();
    AviStatus status = output_->write(header_bytes.data(), header_bytes.size());
    if (status == AviStatus::Ok) {
        status = output_->write(jpeg, size);
    }
    // Chunks start on even offsets; the pad byte is not part of the size.
    if (status == AviStatus::Ok && (size & 1) != 0) {
        const uint8_t pad = 0;
        status = output_->write(&pad, 1);
    }
    return status;
}

AviStatus AviWriter::return_to_end_of_frames() {
    if (!position_lost_) {
        return AviStatus::Ok;
    }
    const AviStatus status = output_->seek(frames_end_);
    // If the seek fails the flag stays set, so the next append or close tries again.
    position_lost_ = status != AviStatus::Ok;
    return status;
}

std::vector<uint8_t> AviWriter::build_index() const {
    LittleEndianBytes bytes;
    bytes.fourcc("idx1");
    bytes.u32(index_size(index_.size()) - kChunkHeaderSize);
    for (const IndexEntry &entry : index_) {
        bytes.fourcc("00dc");
        bytes.u32(kKeyFrameFlag);
        bytes.u32(entry.offset);
        bytes.u32(entry.size);
    }
    return bytes.take();
}

std::vector<uint8_t> AviWriter::build_headers(uint64_t file_size, bool indexed) const {
    const uint32_t frames = frame_count();
    const double frames_per_second = static_cast<double>(format_.rate_numerator) / format_.rate_denominator;
    const auto width = static_cast<uint32_t>(format_.width);
    const auto height = static_cast<uint32_t>(format_.height);
    LittleEndianBytes bytes;

    bytes.fourcc("RIFF");
    bytes.u32(file_size - 8);
    bytes.fourcc("AVI ");

    bytes.fourcc("LIST");
    bytes.u32(kHeaderListSize);
    bytes.fourcc("hdrl");
    bytes.fourcc("avih");
    bytes.u32(kMainHeaderSize);
    bytes.u32(static_cast<uint64_t>(std::llround(1e6 / frames_per_second)));         // microseconds per frame
    bytes.u32(static_cast<uint64_t>(std::ceil(largest_chunk_ * frames_per_second))); // max bytes per second
    bytes.u32(0);                                                                    // padding granularity
    bytes.u32(indexed ? kHasIndexFlag : 0);
    bytes.u32(frames);
    bytes.u32(0);              // initial frames
    bytes.u32(1);              // streams
    bytes.u32(largest_chunk_); // suggested buffer size
    bytes.u32(width);
    bytes.u32(height);
    for (int reserved = 0; reserved < 4; ++reserved) {
        bytes.u32(0);
    }

    bytes.fourcc("LIST");
    bytes.u32(kStreamListSize);
    bytes.fourcc("strl");
    bytes.fourcc("strh");
    bytes.u32(kStreamHeaderSize);
    bytes.fourcc("vids");
    bytes.fourcc("MJPG");
    bytes.u32(0);                        // flags
    bytes.u16(0);                        // priority
    bytes.u16(0);                        // language
    bytes.u32(0);                        // initial frames
    bytes.u32(format_.rate_denominator); // scale: rate / scale = frames per second
    bytes.u32(format_.rate_numerator);
    bytes.u32(0);      // start
    bytes.u32(frames); // length, in frames
    bytes.u32(largest_chunk_);
    bytes.u32(std::numeric_limits<uint32_t>::max()); // quality: the default
    bytes.u32(0);                                    // sample size: frames vary in size
    bytes.u16(0);                                    // frame rectangle: left, top, right, bottom
    bytes.u16(0);
    bytes.u16(std::min<uint32_t>(width, 0x7FFF));
    bytes.u16(std::min<uint32_t>(height, 0x7FFF));
    bytes.fourcc("strf");
    bytes.u32(kFormatSize);
    bytes.u32(kFormatSize);
    bytes.u32(width);
    bytes.u32(height);
    bytes.u16(1);  // planes
    bytes.u16(24); // bits per pixel once decoded
    bytes.fourcc("MJPG");
    bytes.u32(uint64_t{width} * height * 3);     // size of a decoded picture
    for (int unused = 0; unused < 4; ++unused) { // resolution and palette
        bytes.u32(0);
    }

    bytes.fourcc("LIST");
    bytes.u32(frames_end_ - kFramesListTypeOffset);
    bytes.fourcc("movi");
    return bytes.take();
}

} // namespace orvane::sim::media
