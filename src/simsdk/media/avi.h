// Motion-JPEG recordings in an AVI file that common players and tools read.
//
// Layout: RIFF 'AVI ' { LIST 'hdrl' { avih, LIST 'strl' { strh, strf } },
// LIST 'movi' { one '00dc' chunk per frame }, idx1 }. The headers go out with
// zero counts when the file is opened and are rewritten with the real counts
// and sizes when it is closed, after the index.
#ifndef SIMSDK_MEDIA_AVI_H
#define SIMSDK_MEDIA_AVI_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "avi_output.h"

namespace orvane::sim::media {

// Readers that predate the extended AVI format stop at 1 GiB, so the writer
// stays below it.
constexpr uint64_t kAviMaxFileBytes = uint64_t{1} << 30;

struct AviVideoFormat {
    int width;  // of the picture in the headers, 1..65500
    int height; // 1..65500
    // Frames per second as a fraction, numerator over denominator (both > 0),
    // so 30000/1001 is exact.
    uint32_t rate_numerator;
    uint32_t rate_denominator = 1;
};

// Not thread-safe: one recording is fed by one thread at a time.
class AviWriter {
public:
    // `max_file_bytes` lowers the size limit (at most kAviMaxFileBytes); tests
    // use it to reach the limit without writing a gigabyte.
    explicit AviWriter(uint64_t max_file_bytes = kAviMaxFileBytes);
    // Closes an open recording as close() does, so that a recording dropped
    // on an error path is still a complete file.
    ~AviWriter();

    AviWriter(const AviWriter &) = delete;
    AviWriter &operator=(const AviWriter &) = delete;

    // Creates or truncates `path` and writes the headers. OpenFailed when the
    // path cannot be opened; a write error as DiskFull or WriteFailed (the
    // file stays behind, incomplete).
    AviStatus open(const std::filesystem::path &path, const AviVideoFormat &format);
    // The same onto any output.
    AviStatus open(std::unique_ptr<AviOutput> output, const AviVideoFormat &format);

    // Before the first frame only: the picture size the headers give (they
    // are rewritten with it at close), for a caller that learns the size
    // from its first frame. InvalidArgument for a bad size or once a frame
    // is in; nothing changes then.
    AviStatus set_picture_size(int width, int height);

    // Appends one JPEG (it must start with the SOI marker) as the next frame.
    // It is stored as given, so its picture must have the headers' size:
    // many readers (ffmpeg among them) take the size from the headers and
    // refuse a frame of another, so a caller scales such frames first.
    // FileFull when the frame and the index would pass the size limit; the
    // recording stays open and what it holds stays valid. After DiskFull or
    // WriteFailed the frame is not counted and the next call writes over what
    // it left, so a caller may retry, or close and keep the frames so far.
    AviStatus append_frame(const uint8_t *jpeg, size_t size);
    AviStatus append_frame(const std::vector<uint8_t> &jpeg) { return append_frame(jpeg.data(), jpeg.size()); }

    // Writes the index, completes the headers and closes the output. When the
    // index no longer fits on the disk the file is completed without it
    // (readers still play it) and DiskFull is returned. NotOpen when there is
    // no recording.
    AviStatus close();

    bool is_open() const { return output_ != nullptr; }
    uint32_t frame_count() const { return static_cast<uint32_t>(index_.size()); }

private:
    struct IndexEntry {
        uint32_t offset; // of the chunk, from the 'movi' list type
        uint32_t size;   // of the JPEG, without the pad byte
    };

    AviStatus write_chunk(const uint8_t *jpeg, size_t size);
    AviStatus return_to_end_of_frames();
    std::vector<uint8_t> build_index() const;
    std::vector<uint8_t> build_headers(uint64_t file_size, bool indexed) const;

    uint64_t max_file_bytes_;
    std::unique_ptr<AviOutput> output_;
    AviVideoFormat format_{};
    std::vector<IndexEntry> index_;
    uint64_t frames_end_ = 0;    // where the next chunk goes
    uint32_t largest_chunk_ = 0; // readers size their buffer from it
    bool position_lost_ = false; // a failed write left the output elsewhere
};

} // namespace orvane::sim::media

#endif
