#include "core/devices/recorded_times.h"

#include "QZOpenSDK_C.h"

namespace orvane::sim {

bool is_playback_event_type(int32_t event_type) {
    return event_type == QZPLAYER_PLAYBACK_EVENT_TIMING || event_type == QZPLAYER_PLAYBACK_EVENT_MOTION;
}

int64_t first_recorded_at_or_after(int32_t event_type, int64_t at_ms) {
    if (event_type != QZPLAYER_PLAYBACK_EVENT_MOTION)
        return at_ms;
    // Floor modulo, so that times before the epoch follow the same pattern.
    const int64_t into_period = ((at_ms % kMotionPeriodMs) + kMotionPeriodMs) % kMotionPeriodMs;
    return into_period < kMotionSegmentMs ? at_ms : at_ms - into_period + kMotionPeriodMs;
}

} // namespace orvane::sim
