// A video player: what SDKCreatePlayer makes. Its handle is also its lane:
// every event of the player is delivered from a task of that lane.
#ifndef QZSIM_CORE_PLAYERS_PLAYER_H
#define QZSIM_CORE_PLAYERS_PLAYER_H

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "QZOpenSDK_C.h"
#include "core/players/player_events.h"
#include "core/players/recording.h"
#include "core/players/stream.h"
#include "media/avi.h"

namespace orvane::sim {

inline constexpr int32_t kDefaultFrameRate = 10;
inline constexpr int32_t kMaxFrameRate = 100;
inline constexpr int32_t kDefaultPlaybackSpeed = 1;
inline constexpr int32_t kMaxPlaybackSpeed = 100000;

// The inspection interface's player settings, taken by each stream or
// recording when it starts.
struct PlayerSettings {
    std::atomic<int32_t> frame_rate{kDefaultFrameRate};
    std::atomic<int32_t> playback_speed{kDefaultPlaybackSpeed};
    std::atomic<uint64_t> record_limit_bytes{media::kAviMaxFileBytes};

    void reset() {
        frame_rate.store(kDefaultFrameRate);
        playback_speed.store(kDefaultPlaybackSpeed);
        record_limit_bytes.store(media::kAviMaxFileBytes);
    }
};

struct Player {
    explicit Player(const PLAYER_CALLBACK_CONTEXT &given) : callbacks(given) {}

    // Called as given; never changes, so delivery reads it unlocked.
    const PLAYER_CALLBACK_CONTEXT callbacks;

    // Guarded by the simulator lock.
    std::optional<Stream> stream;
    std::shared_ptr<Recording> recording; // the one running, until its RecordStop is queued
    std::deque<PlayerEvent> outbox;       // happened, not yet delivered
    // Names the live chain of frame ticks: a tick of another chain (the
    // stream stopped, paused or started anew since it was posted) does
    // nothing. Never reset, so no old tick can match a new chain.
    uint64_t tick_chain = 0;

    // Only touched from the player's lane.
    std::vector<uint8_t> last_frame; // the latest JPEG delivered, for snapshots
};

} // namespace orvane::sim

#endif
