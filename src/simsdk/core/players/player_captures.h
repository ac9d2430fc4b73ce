// Snapshots and recordings of what a player shows. Called under the
// simulator lock; the files are written when the events are delivered.
#ifndef QZSIM_CORE_PLAYERS_PLAYER_CAPTURES_H
#define QZSIM_CORE_PLAYERS_PLAYER_CAPTURES_H

#include <cstdint>

#include "core/players/player_outbox.h"
#include "core/runtime/simulator.h"

namespace orvane::sim {

// Needs a stream that has handed out a frame: that last frame is written.
int32_t snapshot_locked(Simulator &sim, PlayerRef ref, const char *path);

// Needs a stream and no recording: the file takes the stream's frame rate,
// and the picture size of its first frame.
int32_t start_recording_locked(Simulator &sim, PlayerRef ref, const char *path);

// Queues the running recording's RecordStop; IPC_EC_REJECTED when none runs.
int32_t stop_recording_locked(Simulator &sim, PlayerRef ref);

} // namespace orvane::sim

#endif
