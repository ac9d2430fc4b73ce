// What a simulated camera's frame shows, and the frame as the player hands
// it out: the media test pattern with four lines of text, coded as JPEG.
#ifndef QZSIM_CORE_PLAYERS_FRAME_PICTURE_H
#define QZSIM_CORE_PLAYERS_FRAME_PICTURE_H

#include <cstdint>
#include <string>
#include <vector>

namespace orvane::sim {

struct QualityFormat {
    int width;
    int height;
    const char *name;
};

// Null for a value other than QZPLAYER_PLAY_QUALITY_VGA (640x480) and
// QZPLAYER_PLAY_QUALITY_HD (1280x720).
const QualityFormat *quality_format(int32_t quality);

// Everything a frame depends on, taken when the frame is due so that it is
// drawn and coded later without the simulator lock.
struct FrameContent {
    int32_t quality;   // a valid one
    int64_t time_ms;   // stream time, ms since the epoch (UTC)
    std::string alias; // the camera's
    int32_t channel;
};

// The text drawn on a frame, top to bottom: the alias, "Channel <n>", the
// quality's name and size ("VGA 640x480"), and the stream time as utc_text
// writes it.
std::vector<std::string> frame_text(const FrameContent &content);

// The frame as a baseline JPEG; empty only when memory ran out.
std::vector<uint8_t> frame_jpeg(const FrameContent &content);

} // namespace orvane::sim

#endif
