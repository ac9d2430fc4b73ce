#include "core/players/player_streams.h"

#include <memory>
#include <optional>
#include <utility>

#include "core/calls/export_call.h"
#include "core/devices/recorded_times.h"
#include "core/players/player_captures.h"
#include "core/requests/camera_requests.h"

namespace orvane::sim {

namespace {

// An IPC streams channel 0; an NVR its channels 0..N-1.
bool has_video_channel(const CameraInfo &info, int32_t channel) {
    if (info.type != IPC_DEV_TYPE_NVR)
        return channel == 0;
    return channel >= 0 && static_cast<std::size_t>(channel) < info.channels.size();
}

// Refusals returned at once; 0 when the start is accepted.
int32_t start_refusal_locked(const Simulator &sim, const Player &player, const std::shared_ptr<Device> &device) {
    if (!device)
        return IPC_EC_DEV_NOT_FOUND;
    if (!sim.started || sim.exiting.load())
        return IPC_EC_GENERAL;
    if (player.stream)
        return IPC_EC_REJECTED;
    return IPC_EC_OK;
}

// Why the device's camera cannot stream `channel` (a PlayStop code), or
// QZPLAYER_PLAY_OK. Going offline ends a camera's sessions, so that is
// told first. A playback also presents the session's client ID: one of
// another session is as good as no log-in.
int32_t camera_refusal_locked(const Simulator &sim, const Device &device, int32_t channel,
                              std::optional<int32_t> client_id) {
    const std::shared_ptr<FleetCamera> camera = camera_at_locked(sim, device);
    if (camera && !camera->online)
        return QZPLAYER_PLAY_DEVICE_OFFLINE;
    if (!has_live_session(device))
        return QZPLAYER_PLAY_AUTH_FAILED;
    if (client_id && *client_id != device.session.client_id)
        return QZPLAYER_PLAY_AUTH_FAILED;
    if (!has_video_channel(*device.session.camera->spec.info, channel))
        return QZPLAYER_PLAY_INVALID_CHANNEL;
    return QZPLAYER_PLAY_OK;
}

StreamSource source_of(const Simulator &sim, StreamKind kind, void *handle, const Device &device, int32_t channel) {
    const std::shared_ptr<FleetCamera> &camera = device.session.camera;
    return StreamSource{kind, handle, camera, camera->spec.info->alias, channel, sim.player_settings.frame_rate.load()};
}

void post_tick_locked(Simulator &sim, PlayerRef ref, uint64_t chain);

// A frame of the live chain `chain`: hands out the frame due, with PlayTime
// when it shows a new second, and posts the next one.
void tick(void *handle, uint64_t chain) {
    Simulator &sim = simulator();
    std::lock_guard<std::mutex> lock(sim.mutex);
    const std::shared_ptr<Player> player = sim.players.find(handle); // registered: never the last owner here
    if (!player || player->tick_chain != chain || !player->stream)
        return;
    const PlayerRef ref{handle, *player};
    Stream &stream = *player->stream;
    if (stream.finished()) {
        end_stream_locked(sim, ref, QZPLAYER_PLAY_FINISHED);
        return;
    }
    const FrameContent content = stream.frame_content();
    queue_locked(ref, FrameEvent{content, player->recording});
    const int64_t second = content.time_ms / 1000; // stream times are never before the epoch
    if (second != stream.reported_second) {
        stream.reported_second = second;
        queue_locked(ref, Notice{Notice::play_time, static_cast<int32_t>(second)});
    }
    stream.advance(Clock::now());
    post_tick_locked(sim, ref, chain);
}

void post_tick_locked(Simulator &sim, PlayerRef ref, uint64_t chain) {
    void *handle = ref.handle;
    sim.scheduler.post(
        handle, ref.player.stream->next_due,
        [handle, chain] {
            tick(handle, chain);
            deliver_events(handle);
        },
        ExportCall::current_gate());
}

// A new chain of ticks from now; the old one, if any, dies out.
void restart_ticks_locked(Simulator &sim, PlayerRef ref) {
    ref.player.stream->next_due = Clock::now();
    post_tick_locked(sim, ref, ++ref.player.tick_chain);
}

// After the checks that return at once: the player stays free, and the
// refusal comes as PlayStop without a PlayStart.
int32_t refuse_stream_locked(Simulator &sim, PlayerRef ref, int32_t refusal) {
    emit_locked(sim, ref, Notice{Notice::play_stop, refusal});
    return IPC_EC_OK;
}

int32_t begin_stream_locked(Simulator &sim, PlayerRef ref, StreamSource source, int32_t quality) {
    ref.player.stream.emplace(std::move(source), quality, Clock::now());
    emit_locked(sim, ref, Notice{Notice::play_start, 0});
    restart_ticks_locked(sim, ref);
    return IPC_EC_OK;
}

Stream *playback_of(Player &player) {
    return player.stream && player.stream->source.kind == StreamKind::playback ? &*player.stream : nullptr;
}

} // namespace

int32_t start_preview_locked(Simulator &sim, PlayerRef ref, void *handle, int32_t channel, int32_t quality) {
    const std::shared_ptr<Device> device = sim.devices.find(handle);
    const int32_t refused = start_refusal_locked(sim, ref.player, device);
    if (refused != IPC_EC_OK)
        return refused;
    int32_t refusal = camera_refusal_locked(sim, *device, channel, std::nullopt);
    if (refusal == QZPLAYER_PLAY_OK && quality_format(quality) == nullptr)
        refusal = QZPLAYER_PLAY_PARAMETER_ERROR;
    if (refusal != QZPLAYER_PLAY_OK)
        return refuse_stream_locked(sim, ref, refusal);
    return begin_stream_locked(sim, ref, source_of(sim, StreamKind::preview, handle, *device, channel), quality);
}

int32_t start_playback_locked(Simulator &sim, PlayerRef ref, const PlaybackRequest &request) {
    const std::shared_ptr<Device> device = sim.devices.find(request.device);
    const int32_t refused = start_refusal_locked(sim, ref.player, device);
    if (refused != IPC_EC_OK)
        return refused;
    int32_t refusal = camera_refusal_locked(sim, *device, request.channel, request.client_id);
    if (refusal == QZPLAYER_PLAY_OK && (!is_playback_event_type(request.event_type) || request.start_seconds < 0 ||
                                        request.start_seconds >= request.end_seconds)) {
        refusal = QZPLAYER_PLAY_PARAMETER_ERROR;
    }
    if (refusal != QZPLAYER_PLAY_OK)
        return refuse_stream_locked(sim, ref, refusal);
    StreamSource source = source_of(sim, StreamKind::playback, request.device, *device, request.channel);
    source.event_type = request.event_type;
    source.start_ms = int64_t{request.start_seconds} * 1000;
    source.end_ms = int64_t{request.end_seconds} * 1000;
    source.step_ms = int64_t{1000} * sim.player_settings.playback_speed.load() / source.frame_rate;
    return begin_stream_locked(sim, ref, std::move(source), QZPLAYER_PLAY_QUALITY_VGA);
}

int32_t stop_stream_locked(Simulator &sim, PlayerRef ref, StreamKind kind) {
    if (!ref.player.stream || ref.player.stream->source.kind != kind)
        return IPC_EC_REJECTED;
    end_stream_locked(sim, ref, QZPLAYER_PLAY_OK);
    return IPC_EC_OK;
}

int32_t pause_locked(Simulator &sim, PlayerRef ref) {
    Stream *playback = playback_of(ref.player);
    if (playback == nullptr || playback->paused)
        return IPC_EC_REJECTED;
    playback->paused = true;
    ++ref.player.tick_chain;
    emit_locked(sim, ref, Notice{Notice::play_paused, 0});
    return IPC_EC_OK;
}

int32_t resume_locked(Simulator &sim, PlayerRef ref) {
    Stream *playback = playback_of(ref.player);
    if (playback == nullptr || !playback->paused)
        return IPC_EC_REJECTED;
    playback->paused = false;
    restart_ticks_locked(sim, ref);
    return IPC_EC_OK;
}

int32_t seek_locked(Simulator &, PlayerRef ref, int64_t seconds) {
    Stream *playback = playback_of(ref.player);
    if (playback == nullptr)
        return IPC_EC_REJECTED;
    if (!playback->can_seek_to(seconds))
        return IPC_EC_RVAL;
    playback->seek(seconds);
    return IPC_EC_OK;
}

int32_t change_quality_locked(Simulator &sim, PlayerRef ref, int32_t quality) {
    if (quality_format(quality) == nullptr)
        return IPC_EC_RVAL;
    if (!ref.player.stream)
        return IPC_EC_REJECTED;
    ref.player.stream->quality = quality;
    emit_locked(sim, ref, Notice{Notice::quality_changed, quality});
    return IPC_EC_OK;
}

void end_stream_locked(Simulator &sim, PlayerRef ref, int32_t code) {
    stop_recording_locked(sim, ref);
    ref.player.stream.reset();
    ++ref.player.tick_chain;
    emit_locked(sim, ref, Notice{Notice::play_stop, code});
}

void end_device_streams_locked(Simulator &sim, const void *device) {
    sim.players.for_each([&](void *handle, Player &player) {
        if (player.stream && player.stream->source.device == device) {
            end_stream_locked(sim, PlayerRef{handle, player}, QZPLAYER_PLAY_DEVICE_ID_NOT_EXIST);
        }
    });
}

void end_camera_streams_locked(Simulator &sim, const FleetCamera &camera) {
    sim.players.for_each([&](void *handle, Player &player) {
        if (player.stream && player.stream->source.camera.get() == &camera) {
            end_stream_locked(sim, PlayerRef{handle, player}, QZPLAYER_PLAY_DEVICE_OFFLINE);
        }
    });
}

} // namespace orvane::sim
