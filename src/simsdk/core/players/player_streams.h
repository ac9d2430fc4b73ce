// Starting, steering and ending a player's stream, and the clock that hands
// out its frames. Called under the simulator lock; the results are what the
// exports return.
#ifndef QZSIM_CORE_PLAYERS_PLAYER_STREAMS_H
#define QZSIM_CORE_PLAYERS_PLAYER_STREAMS_H

#include <cstdint>

#include "core/players/player_outbox.h"
#include "core/runtime/simulator.h"

namespace orvane::sim {

struct PlaybackRequest {
    void *device;
    int32_t client_id;
    int32_t channel;
    int32_t event_type;
    int32_t start_seconds;
    int32_t end_seconds;
};

int32_t start_preview_locked(Simulator &sim, PlayerRef ref, void *device, int32_t channel, int32_t quality);
int32_t start_playback_locked(Simulator &sim, PlayerRef ref, const PlaybackRequest &request);
// Stops a stream of that kind only.
int32_t stop_stream_locked(Simulator &sim, PlayerRef ref, StreamKind kind);
int32_t pause_locked(Simulator &sim, PlayerRef ref);
int32_t resume_locked(Simulator &sim, PlayerRef ref);
int32_t seek_locked(Simulator &sim, PlayerRef ref, int64_t seconds);
int32_t change_quality_locked(Simulator &sim, PlayerRef ref, int32_t quality);

// Ends the stream with PlayStop `code`, after the RecordStop of a recording
// under way.
void end_stream_locked(Simulator &sim, PlayerRef ref, int32_t code);

// The device context was deleted, or the camera went offline: their
// streams end.
void end_device_streams_locked(Simulator &sim, const void *device);
void end_camera_streams_locked(Simulator &sim, const FleetCamera &camera);

} // namespace orvane::sim

#endif
