// SDK exports: the video player. Each export acts on the player under the
// simulator lock and queues the events that follow, which the player's
// lane delivers once the export has returned.
#include <memory>
#include <mutex>

#include "QZOpenSDK_C.h"
#include "core/calls/export_call.h"
#include "core/players/player_captures.h"
#include "core/players/player_lifecycle.h"
#include "core/players/player_streams.h"

using namespace orvane::sim;

namespace {

// Runs act(sim, player) on a registered player, else IPC_EC_DEV_NOT_FOUND.
template <class Act> int32_t on_player(ExportId id, void *handle, const CallArgs &args, Act act) {
    // The lock is held from the lookup until act returns, which is why the functions passed in are
    // the _locked ones. An act must not take the simulator mutex itself, since a std::mutex cannot
    // be locked twice by one thread.
    return run_export<int32_t>(id, args, [&] {
        Simulator &sim = simulator();
        std::lock_guard<std::mutex> lock(sim.mutex);
        const std::shared_ptr<Player> player = sim.players.find(handle); // registered: never the last owner here
        // The cast matters: the lambda states no return type, so each return must have the same
        // one, and act returns int32_t.
        if (!player)
            return static_cast<int32_t>(IPC_EC_DEV_NOT_FOUND);
        // PlayerRef carries the handle along with the player, so that act has both without a
        // second lookup.
        return act(sim, PlayerRef{handle, *player});
    });
}

// The order here fixes the position of each callback among the call's arguments. Callbacks left
// null are included too, so the later ones keep their places.
CallArgs callback_record_args(const PLAYER_CALLBACK_CONTEXT &ctx) {
    return CallArgs()
        .ptr(ctx.PlayStartCallback)
        .ptr(ctx.PlayStopCallback)
        .ptr(ctx.PlayPausedCallback)
        .ptr(ctx.PlayTimeCallback)
        .ptr(ctx.SnapshotCallback)
        .ptr(ctx.RecordStartCallback)
        .ptr(ctx.RecordStopCallback)
        .ptr(ctx.RecordDurationCallback)
        .ptr(ctx.ChangeQualityCallback)
        .ptr(ctx.ReceiveDataCallback);
}

CallArgs player_args(void *player) { return CallArgs().ptr(player); }

} // namespace

extern "C" {

// There is no player to look up yet, so this goes straight to create_player, with no simulator
// lock held here.
QZ_API void *SDKCreatePlayer(PLAYER_CALLBACK_CONTEXT ctx) {
    return run_export<void *>(ExportId::SDKCreatePlayer, callback_record_args(ctx), [&] { return create_player(ctx); });
}

// Bypasses on_player, so delete_player is entered without the simulator lock. Wrapping it in
// on_player would hold the mutex for the whole deletion, and a running lane task that needs the
// mutex could then not finish.
QZ_API int32_t SDKDeletePlayer(void *pPlayerHandle) {
    return run_export<int32_t>(ExportId::SDKDeletePlayer, player_args(pPlayerHandle),
                               [&] { return delete_player(pPlayerHandle); });
}

QZ_API int32_t SDKPlayerStartPreview(void *pPlayerHandle, void *pDevHandle, int32_t iChannel, int32_t iQuality,
                                     void *hWnd) {
    // The pointers are listed before the numbers, so hWnd comes ahead of iChannel although it is
    // the last parameter. It is part of the call's arguments but is not given to
    // start_preview_locked.
    return on_player(
        ExportId::SDKPlayerStartPreview, pPlayerHandle,
        CallArgs().ptr(pPlayerHandle).ptr(pDevHandle).ptr(hWnd).num(iChannel).num(iQuality),
        [&](Simulator &sim, PlayerRef ref) { return start_preview_locked(sim, ref, pDevHandle, iChannel, iQuality); });
}

// Names the preview kind, so stop_stream_locked can tell this call from SDKPlayerStopPlayback,
// which shares it.
QZ_API int32_t SDKPlayerStopPreview(void *pPlayerHandle) {
    return on_player(ExportId::SDKPlayerStopPreview, pPlayerHandle, player_args(pPlayerHandle),
                     [](Simulator &sim, PlayerRef ref) { return stop_stream_locked(sim, ref, StreamKind::preview); });
}

QZ_API int32_t SDKPlayerStartPlayback(void *pPlayerHandle, void *pDevHandle, int32_t iClientID, int32_t iChannel,
                                      int32_t iEventType, int32_t llStartTime, int32_t llEndTime, void *hWnd) {
    // As in SDKPlayerStartPreview, the three pointers come first and the numbers follow in
    // parameter order.
    const CallArgs args = CallArgs()
                              .ptr(pPlayerHandle)
                              .ptr(pDevHandle)
                              .ptr(hWnd)
                              .num(iClientID)
                              .num(iChannel)
                              .num(iEventType)
                              .num(llStartTime)
                              .num(llEndTime);
    // Filled by position, so the order must follow the fields of PlaybackRequest; most are plain
    // integers, and a swap would compile unnoticed. The window handle is left out. The times are
    // 32-bit here, despite the ll in their names.
    const PlaybackRequest request{pDevHandle, iClientID, iChannel, iEventType, llStartTime, llEndTime};
    return on_player(ExportId::SDKPlayerStartPlayback, pPlayerHandle, args,
                     [&](Simulator &sim, PlayerRef ref) { return start_playback_locked(sim, ref, request); });
}

QZ_API int32_t SDKPlayerStopPlayback(void *pPlayerHandle) {
    return on_player(ExportId::SDKPlayerStopPlayback, pPlayerHandle, player_args(pPlayerHandle),
                     [](Simulator &sim, PlayerRef ref) { return stop_stream_locked(sim, ref, StreamKind::playback); });
}

QZ_API int32_t SDKPlayerPause(void *pPlayerHandle) {
    // pause_locked already has the shape on_player calls, act(sim, player), so it is passed
    // without a lambda. Changing its parameters would break this call.
    return on_player(ExportId::SDKPlayerPause, pPlayerHandle, player_args(pPlayerHandle), pause_locked);
}

QZ_API int32_t SDKPlayerResume(void *pPlayerHandle) {
    return on_player(ExportId::SDKPlayerResume, pPlayerHandle, player_args(pPlayerHandle), resume_locked);
}

// The seek time is 64-bit, unlike the 32-bit start and end times of SDKPlayerStartPlayback, and
// reaches seek_locked without being narrowed.
QZ_API int32_t SDKPlayerSeek(void *pPlayerHandle, int64_t lSeekTime) {
    return on_player(ExportId::SDKPlayerSeek, pPlayerHandle, player_args(pPlayerHandle).num(lSeekTime),
                     [&](Simulator &sim, PlayerRef ref) { return seek_locked(sim, ref, lSeekTime); });
}

// The path is handed on as it came, NULL included, so judging it is left to snapshot_locked.
QZ_API int32_t SDKPlayerSnapshot(void *pPlayerHandle, const char *pcFilePath) {
    return on_player(ExportId::SDKPlayerSnapshot, pPlayerHandle, player_args(pPlayerHandle).str(pcFilePath),
                     [&](Simulator &sim, PlayerRef ref) { return snapshot_locked(sim, ref, pcFilePath); });
}

// Like the snapshot, leaves the path to the function it calls, here start_recording_locked.
QZ_API int32_t SDKPlayerStartRecord(void *pPlayerHandle, const char *pcFilePath) {
    return on_player(ExportId::SDKPlayerStartRecord, pPlayerHandle, player_args(pPlayerHandle).str(pcFilePath),
                     [&](Simulator &sim, PlayerRef ref) { return start_recording_locked(sim, ref, pcFilePath); });
}

QZ_API int32_t SDKPlayerStopRecord(void *pPlayerHandle) {
    return on_player(ExportId::SDKPlayerStopRecord, pPlayerHandle, player_args(pPlayerHandle), stop_recording_locked);
}

// The quality is not checked here; change_quality_locked gets the number as given and decides the
// result.
QZ_API int32_t SDKPlayerChangeQuality(void *pPlayerHandle, int32_t iQuality) {
    return on_player(ExportId::SDKPlayerChangeQuality, pPlayerHandle, player_args(pPlayerHandle).num(iQuality),
                     [&](Simulator &sim, PlayerRef ref) { return change_quality_locked(sim, ref, iQuality); });
}

// The simulator draws into no window: there is nothing to fit.
QZ_API int32_t SDKPlayerResize(void *pPlayerHandle) {
    // Going through on_player still looks the handle up, so an unregistered player gets
    // IPC_EC_DEV_NOT_FOUND rather than OK.
    return on_player(ExportId::SDKPlayerResize, pPlayerHandle, player_args(pPlayerHandle),
                     [](Simulator &, PlayerRef) { return static_cast<int32_t>(IPC_EC_OK); });
}

} // extern "C"
