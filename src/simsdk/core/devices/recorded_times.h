// What the simulated cameras have recorded, for playback. They make their
// recordings up for any range, the same ones whatever range is asked for:
// - QZPLAYER_PLAYBACK_EVENT_TIMING: recorded all the time;
// - QZPLAYER_PLAYBACK_EVENT_MOTION: in every ten minutes of UTC time from
//   the epoch (hh:00, hh:10, ...), during the first two of them.
#ifndef QZSIM_CORE_DEVICES_RECORDED_TIMES_H
#define QZSIM_CORE_DEVICES_RECORDED_TIMES_H

#include <cstdint>

namespace orvane::sim {

inline constexpr int64_t kMotionPeriodMs = 600000;
inline constexpr int64_t kMotionSegmentMs = 120000;

bool is_playback_event_type(int32_t event_type);

// The first recorded moment at or after `at_ms` (ms since the epoch).
int64_t first_recorded_at_or_after(int32_t event_type, int64_t at_ms);

} // namespace orvane::sim

#endif
