#include "core/players/player_captures.h"

#include <memory>
#include <utility>

namespace orvane::sim {

int32_t snapshot_locked(Simulator &sim, PlayerRef ref, const char *path) {
    if (path == nullptr)
        return IPC_EC_RVAL;
    if (!ref.player.stream || ref.player.stream->frames == 0)
        return IPC_EC_REJECTED;
    emit_locked(sim, ref, SnapshotEvent{path});
    return IPC_EC_OK;
}

int32_t start_recording_locked(Simulator &sim, PlayerRef ref, const char *path) {
    if (path == nullptr)
        return IPC_EC_RVAL;
    if (!ref.player.stream || ref.player.recording)
        return IPC_EC_REJECTED;
    const Stream &stream = *ref.player.stream;
    const QualityFormat &size = *quality_format(stream.quality);
    const media::AviVideoFormat format{size.width, size.height, static_cast<uint32_t>(stream.source.frame_rate), 1};
    ref.player.recording = std::make_shared<Recording>(path, format, sim.player_settings.record_limit_bytes.load());
    emit_locked(sim, ref, RecordOpenEvent{ref.player.recording});
    return IPC_EC_OK;
}

int32_t stop_recording_locked(Simulator &sim, PlayerRef ref) {
    if (!ref.player.recording)
        return IPC_EC_REJECTED;
    emit_locked(sim, ref, RecordCloseEvent{std::move(ref.player.recording)});
    return IPC_EC_OK;
}

} // namespace orvane::sim
