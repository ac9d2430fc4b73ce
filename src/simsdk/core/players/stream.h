// What a player is playing: a live preview or a playback of recordings, and
// the stream clock that says when each frame is due and what time it shows.
// Guarded by the simulator lock.
#ifndef QZSIM_CORE_PLAYERS_STREAM_H
#define QZSIM_CORE_PLAYERS_STREAM_H

#include <cstdint>
#include <memory>
#include <string>

#include "core/devices/fleet.h"
#include "core/players/frame_picture.h"
#include "core/runtime/scheduler.h"

namespace orvane::sim {

enum class StreamKind { preview, playback };

// Fixed when the stream starts.
struct StreamSource {
    StreamKind kind;
    void *device; // the handle: deleting that device ends the stream
    // The camera streaming, held: it going offline ends the stream.
    std::shared_ptr<FleetCamera> camera;
    std::string alias; // the camera's, drawn on every frame
    int32_t channel;
    int32_t frame_rate; // frames per second of stream clock
    // Playback only: which recordings, the range (ms since the epoch, end
    // excluded), and the stream time each frame moves on by.
    int32_t event_type = 0;
    int64_t start_ms = 0;
    int64_t end_ms = 0;
    int64_t step_ms = 0;
};

struct Stream {
    Stream(StreamSource source, int32_t quality, Clock::time_point now);

    StreamSource source;
    int32_t quality;
    bool paused = false;
    int64_t position_ms = 0;             // playback: stream time of the next frame
    Clock::time_point next_due;          // of the next frame
    uint64_t frames = 0;                 // handed out so far
    int64_t reported_second = INT64_MIN; // of the last PlayTime

    Clock::duration frame_interval() const;
    // Playback only: the range is played to its end.
    bool finished() const;
    // The stream time of the frame due now (preview: the wall clock).
    int64_t frame_time_ms() const;
    // What the frame due now shows.
    FrameContent frame_content() const;
    // Moves the clock past the frame just handed out.
    void advance(Clock::time_point now);
    // Playback only: jumps to `seconds` within the range, or to the next
    // recording after it.
    void seek(int64_t seconds);
    // Whether `seconds` lies within the playback range, its end included.
    bool can_seek_to(int64_t seconds) const;
};

} // namespace orvane::sim

#endif
