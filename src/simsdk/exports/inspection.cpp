// The inspection exports of QZSim.h. They are not SDK exports: they record
// nothing and are never refused for the app context's state. Each runs
// inside the boundary (boundary.h): an exception makes it return -1.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>

#include "QZSim.h"
#include "core/calls/export_table.h"
#include "core/calls/keyed_digest.h"
#include "core/requests/camera_requests.h"
#include "core/runtime/boundary.h"
#include "core/runtime/simulator.h"

using namespace orvane::sim;

namespace {

// 0 when `value` lies in [min, max] and was stored; -1, leaving the setting
// as it was, otherwise.
template <class T> int32_t store_within(std::atomic<T> &setting, int64_t value, int64_t min, int64_t max) {
    // The range is checked on the 64-bit value before the cast to T, so a value too large for T is
    // refused instead of wrapping into the range. Both ends are allowed: with a min of 1, 1 is
    // stored and 0 gives -1.
    if (value < min || value > max)
        return -1;
    setting.store(static_cast<T>(value));
    return 0;
}

} // namespace

extern "C" {

// Puts back the call records, the latency and the player settings. It does not itself remove
// devices or players, wait for pending requests or bring cameras back online, so a caller that
// needs those undone has to do it separately.
QZ_API void QZSim_Reset(void) {
    contain([&] {
        Simulator &sim = simulator();
        sim.recorder.reset();
        sim.latency_ms.store(kDefaultLatencyMs);
        sim.player_settings.reset();
    });
}

// An unknown export name gives -1, which keeps it apart from the 0 of a known export that has no
// counted calls.
QZ_API int64_t QZSim_CallCount(const char *exportName) {
    return contain<int64_t>(-1, [&]() -> int64_t {
        const auto id = find_export(exportName);
        return id ? simulator().recorder.count(*id) : -1;
    });
}

// Has three results: 0 when last_call reports a call for the export, 1 when the name is known but
// it reports none, and -1 for an unknown name or a null `out`.
QZ_API int32_t QZSim_LastCall(const char *exportName, QZSimCall *out) {
    return contain<int32_t>(-1, [&]() -> int32_t {
        const auto id = find_export(exportName);
        if (!id || out == nullptr)
            return -1;
        return simulator().recorder.last_call(*id, out) ? 0 : 1;
    });
}

// Returns 1 for a match, 0 for a difference and -1 for unusable arguments.
QZ_API int32_t QZSim_StringMatches(const QZSimString *recorded, const void *bytes, int64_t length) {
    return contain<int32_t>(-1, [&]() -> int32_t {
        // Null bytes are accepted with a length of 0, which is how a caller can ask about the
        // empty text.
        if (recorded == nullptr || length < 0 || (bytes == nullptr && length != 0))
            return -1;
        // An absent string matches nothing, not even a length of 0. Comparing the lengths first
        // also saves the digest when they differ.
        if (!recorded->present || recorded->length != length)
            return 0;
        // The record holds a digest, not the text, so the candidate bytes must go through the same
        // keyed_digest to be comparable.
        const platform::Digest digest = keyed_digest(bytes, static_cast<std::size_t>(length));
        return std::equal(digest.begin(), digest.end(), recorded->digest) ? 1 : 0;
    });
}

// The value is 64 bits wide because exports return either int32_t or a pointer. It is handed on
// without a range check.
QZ_API int32_t QZSim_SetNextResult(const char *exportName, int64_t value) {
    return contain<int32_t>(-1, [&]() -> int32_t {
        const auto id = find_export(exportName);
        if (!id)
            return -1;
        simulator().recorder.force_next_result(*id, value);
        return 0;
    });
}

QZ_API int32_t QZSim_InjectAnswerCode(const char *exportName, int32_t code) {
    return contain<int32_t>(-1, [&]() -> int32_t {
        const auto id = find_export(exportName);
        // Exports that are not requests have no answer to put a code in, so naming one gives -1,
        // just as an unknown name does.
        if (!id || !is_request_export(*id))
            return -1;
        simulator().recorder.set_answer_code(*id, code);
        return 0;
    });
}

// A negative latency is stored as 0 rather than refused, unlike the settings that go through
// store_within.
QZ_API void QZSim_SetLatencyMs(int32_t ms) {
    contain([&] { simulator().latency_ms.store(std::max<int32_t>(ms, 0)); });
}

// A rate outside 1 to kMaxFrameRate gives -1 and leaves the earlier rate in force.
QZ_API int32_t QZSim_SetFrameRate(int32_t fps) {
    return contain<int32_t>(
        -1, [&]() -> int32_t { return store_within(simulator().player_settings.frame_rate, fps, 1, kMaxFrameRate); });
}

QZ_API int32_t QZSim_SetPlaybackSpeed(int32_t timesRealTime) {
    return contain<int32_t>(-1, [&]() -> int32_t {
        return store_within(simulator().player_settings.playback_speed, timesRealTime, 1, kMaxPlaybackSpeed);
    });
}

QZ_API int32_t QZSim_SetRecordingLimitBytes(int64_t bytes) {
    return contain<int32_t>(-1, [&]() -> int32_t {
        // The upper bound is the AVI writer's own file limit, so this setting can lower that limit
        // but not raise it.
        return store_within(simulator().player_settings.record_limit_bytes, bytes, 1,
                            static_cast<int64_t>(media::kAviMaxFileBytes));
    });
}

QZ_API int32_t QZSim_SetDeviceOnline(const char *address, int32_t port, int32_t online) {
    return contain<int32_t>(-1, [&]() -> int32_t {
        Simulator &sim = simulator();
        // Held over both the lookup and the change, as set_camera_online_locked needs the lock on
        // entry.
        std::lock_guard<std::mutex> lock(sim.mutex);
        const auto camera = find_fleet_camera(sim.fleet, address, port);
        if (!camera)
            return -1;
        set_camera_online_locked(sim, *camera, online != 0);
        return 0;
    });
}

QZ_API int32_t QZSim_GetMotorPosition(void *device, int32_t channel, int32_t *pan, int32_t *tilt, int32_t *zoom) {
    return contain<int32_t>(-1, [&]() -> int32_t {
        Simulator &sim = simulator();
        std::lock_guard<std::mutex> lock(sim.mutex);
        const auto target = sim.devices.find(device);
        // Each lookup runs only if the one before it succeeded, so an unknown handle, a device
        // without a camera and an unknown channel all end in the same -1 below.
        const auto camera = target ? camera_at_locked(sim, *target) : nullptr;
        const ChannelSpec *spec = camera ? camera->spec.info->channel(channel) : nullptr;
        if (spec == nullptr || !spec->motor)
            return -1;
        // Dereferenced without a test of its own: the check of spec->motor above is what this line
        // relies on.
        const ChannelMotors &motors = *camera->motors(channel);
        // One reading of the clock serves the three axes, so the positions belong to the same
        // instant even while the motors move. Any of the output pointers may be null to skip that
        // axis.
        const Clock::time_point now = Clock::now();
        if (pan != nullptr)
            *pan = motors.pan.position(now);
        if (tilt != nullptr)
            *tilt = motors.tilt.position(now);
        if (zoom != nullptr)
            *zoom = motors.zoom.position(now);
        return 0;
    });
}

QZ_API int32_t QZSim_WaitIdle(int32_t timeoutMs) {
    return contain<int32_t>(-1, [&]() -> int32_t {
        Simulator &sim = simulator();
        std::unique_lock<std::mutex> lock(sim.mutex);
        // wait_for lets go of the simulator lock while it sleeps, so that requests can be answered
        // meanwhile. The predicate is tested before sleeping and after each wake-up: a timeout of
        // 0 or less is a plain check, and a spurious wake-up does not end the wait.
        const bool idle = sim.idle.wait_for(lock, std::chrono::milliseconds(std::max<int32_t>(timeoutMs, 0)),
                                            [&] { return sim.unanswered == 0; });
        return idle ? 0 : -1;
    });
}

// Reads the counter that QZSim_WaitIdle waits on; the number may be out of date once the lock is
// released.
QZ_API int32_t QZSim_PendingCount(void) {
    return contain<int32_t>(-1, [&]() -> int32_t {
        Simulator &sim = simulator();
        std::lock_guard<std::mutex> lock(sim.mutex);
        return static_cast<int32_t>(sim.unanswered);
    });
}

// Asks the scheduler without taking the simulator lock, unlike the device and player counts.
QZ_API int32_t QZSim_ThreadCount(void) {
    return contain<int32_t>(-1, [&]() -> int32_t { return simulator().scheduler.live_threads(); });
}

QZ_API int32_t QZSim_DeviceCount(void) {
    return contain<int32_t>(-1, [&]() -> int32_t {
        Simulator &sim = simulator();
        std::lock_guard<std::mutex> lock(sim.mutex);
        return static_cast<int32_t>(sim.devices.size());
    });
}

QZ_API int32_t QZSim_PlayerCount(void) {
    return contain<int32_t>(-1, [&]() -> int32_t {
        Simulator &sim = simulator();
        std::lock_guard<std::mutex> lock(sim.mutex);
        return static_cast<int32_t>(sim.players.size());
    });
}

} // extern "C"
