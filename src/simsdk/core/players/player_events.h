// The events of a player, queued in the order they happen and delivered in
// that order on the player's lane. An event carries what its delivery needs,
// so that the work it stands for (drawing and coding a frame, writing a
// file) is done at delivery, without the simulator lock.
#ifndef QZSIM_CORE_PLAYERS_PLAYER_EVENTS_H
#define QZSIM_CORE_PLAYERS_PLAYER_EVENTS_H

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "core/players/frame_picture.h"
#include "core/players/recording.h"
#include "core/runtime/scheduler.h"

namespace orvane::sim {

// An event that is one callback with at most one number.
struct Notice {
    enum Kind { play_start, play_stop, play_paused, play_time, quality_changed };
    Kind kind;
    int32_t value; // PlayStop's code, PlayTime's seconds, the new quality
};

// ReceiveData, after the frame went into the recording running when it was
// due (if any).
struct FrameEvent {
    FrameContent content;
    std::shared_ptr<Recording> recording;
};

// SnapshotCallback, after the last frame delivered was written to `path`.
struct SnapshotEvent {
    std::string path;
};

// RecordStart once the file is made, else RecordStop with the failure.
struct RecordOpenEvent {
    std::shared_ptr<Recording> recording;
};

// RecordStop once the file is closed.
struct RecordCloseEvent {
    std::shared_ptr<Recording> recording;
};

using PlayerEventData = std::variant<Notice, FrameEvent, SnapshotEvent, RecordOpenEvent, RecordCloseEvent>;

struct PlayerEvent {
    PlayerEventData what;
    // The export that caused it, which must have returned before it is
    // delivered; null for events of the stream's own clock.
    std::shared_ptr<const ReleaseGate> gate;
};

} // namespace orvane::sim

#endif
