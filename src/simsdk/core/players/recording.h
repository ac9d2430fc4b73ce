// One SDKPlayerStartRecord: a Motion-JPEG AVI file fed with the frames the
// player delivers. It is opened, fed and finished on the player's lane, in
// the order of the player's events, so the file holds exactly the frames
// delivered between RecordStart and RecordStop. A delete or a stop of the
// app context abandons it from another thread, hence its own lock (a leaf:
// no callback and no other lock is ever taken under it).
#ifndef QZSIM_CORE_PLAYERS_RECORDING_H
#define QZSIM_CORE_PLAYERS_RECORDING_H

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "media/avi.h"
#include "media/jpeg.h"

namespace orvane::sim {

class Recording {
public:
    // `path`: UTF-8, as SDKPlayerStartRecord got it. Frames count per
    // second at `format`'s rate; fewer than one second's worth is too short.
    Recording(std::string path, const media::AviVideoFormat &format, uint64_t max_file_bytes);

    // The copy handed to RecordStop.
    const std::string &path() const { return path_; }

    // Creates the file: QZPLAYER_RECORD_OK, or the failure to report with
    // RecordStop (the recording has then ended and left no file). nullopt
    // when the recording was abandoned first.
    std::optional<int32_t> open();

    struct Appended {
        std::optional<int32_t> ended;         // the recording ended: RecordStop's code
        std::optional<int32_t> whole_seconds; // the duration reached a new whole second
    };
    // Adds a frame unless the recording is not open. The first frame's
    // picture size is the recording's (readers refuse a file whose frames
    // change size); a later frame of another size goes in scaled to it. A
    // write failure ends the recording, keeping the frames so far.
    Appended append(const std::vector<uint8_t> &jpeg);

    // Closes the file: RecordStop's code, or nullopt when the recording has
    // ended already (a failure was reported, or it was abandoned). A
    // recording of less than a second is removed (QZPLAYER_RECORD_TOO_SHORT).
    std::optional<int32_t> finish();

    // Closes the file as it is, whatever its length, with nothing to report.
    void abandon();

private:
    std::optional<int32_t> end_on_write_failure_locked(media::AviStatus status);
    void remove_file() const;

    const std::string path_;
    const media::AviVideoFormat format_;
    const uint32_t min_frames_; // one second at the frame rate

    std::mutex mutex_;
    media::AviWriter writer_;
    media::PictureSize picture_; // of every frame in the file
    bool ended_ = false;
};

} // namespace orvane::sim

#endif
