/*
 * Keeps the clock of one stream: construction puts a playback on its first recording,
 * frame_content describes the frame that is due, and advance moves the position and the due time
 * on. The constructor, advance and seek all pass the playback position through
 * first_recorded_at_or_after, so it lands on recorded time. A preview has no such position and
 * shows the wall clock.
 */
#include "core/players/stream.h"

#include <chrono>
#include <utility>

#include "core/devices/recorded_times.h"

namespace orvane::sim {

Stream::Stream(StreamSource from, int32_t start_quality, Clock::time_point now)
    : source(std::move(from)), quality(start_quality), next_due(now) {
    if (source.kind == StreamKind::playback) {
        position_ms = first_recorded_at_or_after(source.event_type, source.start_ms);
    }
}

Clock::duration Stream::frame_interval() const {
    // The second becomes clock ticks before the division: 1 s / 25 counted in whole seconds would
    // be 0.
    return std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) / source.frame_rate;
}

bool Stream::finished() const { return source.kind == StreamKind::playback && position_ms >= source.end_ms; }

int64_t Stream::frame_time_ms() const {
    if (source.kind == StreamKind::playback)
        return position_ms;
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

FrameContent Stream::frame_content() const {
    return FrameContent{quality, frame_time_ms(), source.alias, source.channel};
}

void Stream::advance(Clock::time_point now) {
    ++frames;
    if (source.kind == StreamKind::playback) {
        position_ms = first_recorded_at_or_after(source.event_type, position_ms + source.step_ms);
    }
    // A stream that fell behind (slow callbacks, a busy machine) goes on
    // from now instead of rushing out the frames it missed.
    next_due += frame_interval();
    // With a 40 ms interval and a frame due at 100, a call at 120 gives 140, but a call at 200
    // gives 200.
    if (next_due < now)
        next_due = now;
}

void Stream::seek(int64_t seconds) { position_ms = first_recorded_at_or_after(source.event_type, seconds * 1000); }

bool Stream::can_seek_to(int64_t seconds) const {
    return seconds >= source.start_ms / 1000 && seconds <= source.end_ms / 1000;
}

} // namespace orvane::sim
