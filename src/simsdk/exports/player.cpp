// SDK exports: the video player. Players come with the simulated video,
// which the simulator does not have yet: SDKCreatePlayer makes none (NULL),
// so every other player call meets an unknown handle (IPC_EC_DEV_NOT_FOUND).
#include "QZOpenSDK_C.h"
#include "core/export_call.h"
#include "exports/export_helpers.h"

using namespace qzsim;

namespace {

int32_t player_call(ExportId id, void *player, CallArgs args) {
    return run_export<int32_t>(id, args, [&] { return not_implemented_unless(check_player(player)); });
}

// Preview and playback also need a live device.
int32_t player_device_call(ExportId id, void *player, void *device, CallArgs args) {
    return run_export<int32_t>(id, args, [&] {
        const int32_t refused = check_player(player);
        return not_implemented_unless(refused != IPC_EC_OK ? refused : check_device(device));
    });
}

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

} // namespace

extern "C" {

QZ_API void *SDKCreatePlayer(PLAYER_CALLBACK_CONTEXT ctx) {
    return run_export<void *>(ExportId::SDKCreatePlayer, callback_record_args(ctx),
                              [] { return static_cast<void *>(nullptr); });
}

QZ_API int32_t SDKDeletePlayer(void *pPlayerHandle) {
    return player_call(ExportId::SDKDeletePlayer, pPlayerHandle, CallArgs().ptr(pPlayerHandle));
}

QZ_API int32_t SDKPlayerStartPreview(void *pPlayerHandle, void *pDevHandle, int32_t iChannel, int32_t iQuality,
                                     void *hWnd) {
    return player_device_call(ExportId::SDKPlayerStartPreview, pPlayerHandle, pDevHandle,
                              CallArgs().ptr(pPlayerHandle).ptr(pDevHandle).ptr(hWnd).num(iChannel).num(iQuality));
}

QZ_API int32_t SDKPlayerStopPreview(void *pPlayerHandle) {
    return player_call(ExportId::SDKPlayerStopPreview, pPlayerHandle, CallArgs().ptr(pPlayerHandle));
}

QZ_API int32_t SDKPlayerStartPlayback(void *pPlayerHandle, void *pDevHandle, int32_t iClientID, int32_t iChannel,
                                      int32_t iEventType, int32_t llStartTime, int32_t llEndTime, void *hWnd) {
    return player_device_call(ExportId::SDKPlayerStartPlayback, pPlayerHandle, pDevHandle,
                              CallArgs()
                                  .ptr(pPlayerHandle)
                                  .ptr(pDevHandle)
                                  .ptr(hWnd)
                                  .num(iClientID)
                                  .num(iChannel)
                                  .num(iEventType)
                                  .num(llStartTime)
                                  .num(llEndTime));
}

QZ_API int32_t SDKPlayerStopPlayback(void *pPlayerHandle) {
    return player_call(ExportId::SDKPlayerStopPlayback, pPlayerHandle, CallArgs().ptr(pPlayerHandle));
}

QZ_API int32_t SDKPlayerPause(void *pPlayerHandle) {
    return player_call(ExportId::SDKPlayerPause, pPlayerHandle, CallArgs().ptr(pPlayerHandle));
}

QZ_API int32_t SDKPlayerResume(void *pPlayerHandle) {
    return player_call(ExportId::SDKPlayerResume, pPlayerHandle, CallArgs().ptr(pPlayerHandle));
}

QZ_API int32_t SDKPlayerSeek(void *pPlayerHandle, int64_t lSeekTime) {
    return player_call(ExportId::SDKPlayerSeek, pPlayerHandle, CallArgs().ptr(pPlayerHandle).num(lSeekTime));
}

QZ_API int32_t SDKPlayerSnapshot(void *pPlayerHandle, const char *pcFilePath) {
    return player_call(ExportId::SDKPlayerSnapshot, pPlayerHandle, CallArgs().ptr(pPlayerHandle).str(pcFilePath));
}

QZ_API int32_t SDKPlayerStartRecord(void *pPlayerHandle, const char *pcFilePath) {
    return player_call(ExportId::SDKPlayerStartRecord, pPlayerHandle, CallArgs().ptr(pPlayerHandle).str(pcFilePath));
}

QZ_API int32_t SDKPlayerStopRecord(void *pPlayerHandle) {
    return player_call(ExportId::SDKPlayerStopRecord, pPlayerHandle, CallArgs().ptr(pPlayerHandle));
}

QZ_API int32_t SDKPlayerChangeQuality(void *pPlayerHandle, int32_t iQuality) {
    return player_call(ExportId::SDKPlayerChangeQuality, pPlayerHandle, CallArgs().ptr(pPlayerHandle).num(iQuality));
}

QZ_API int32_t SDKPlayerResize(void *pPlayerHandle) {
    return player_call(ExportId::SDKPlayerResize, pPlayerHandle, CallArgs().ptr(pPlayerHandle));
}

} // extern "C"
