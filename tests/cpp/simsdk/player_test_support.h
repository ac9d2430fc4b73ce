// Players whose every callback is logged, and waiting for their events with
// a deadline. The callbacks carry only the player handle, so the logs are
// found through a table by handle; a callback for a player without a log
// (never made here, or already deleted) counts as a stray.
#ifndef SIMSDK_PLAYER_TEST_SUPPORT_H
#define SIMSDK_PLAYER_TEST_SUPPORT_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "QZSim.h"
#include "camera_test_support.h"

namespace orvane::sim::testing {

struct LoggedEvent {
    enum Kind {
        play_start,
        play_stop,
        play_paused,
        play_time,
        snapshot,
        record_start,
        record_stop,
        record_duration,
        quality,
        data
    };
    explicit LoggedEvent(Kind what, int32_t number = 0, std::string file = {}, std::vector<uint8_t> frame = {})
        : kind(what), value(number), path(std::move(file)), bytes(std::move(frame)) {}

    Kind kind;
    int32_t value;              // the callback's number: code, time, quality, duration, data length
    std::string path;           // snapshot, record_stop
    std::vector<uint8_t> bytes; // the frame (when the log keeps frames)
    std::thread::id thread;     // that delivered it
};

const char *kind_name(LoggedEvent::Kind kind);

class PlayerLog {
public:
    explicit PlayerLog(bool keep_frames) : keep_frames_(keep_frames) {}

    // Runs inside every callback, on the delivering thread, before the event
    // is logged.
    void on_event(std::function<void(const LoggedEvent &)> hook);

    void add(LoggedEvent event);
    // `done` runs under the log's lock: it must not call the log.
    bool wait_until(const std::function<bool(const std::vector<LoggedEvent> &)> &done,
                    std::chrono::milliseconds limit = kWaitLimit);
    bool wait_for(LoggedEvent::Kind kind, std::size_t count = 1, std::chrono::milliseconds limit = kWaitLimit);
    // Waits for an event of `kind` from the `first` one on.
    bool wait_for_since(std::size_t first, LoggedEvent::Kind kind, std::chrono::milliseconds limit = kWaitLimit);
    std::vector<LoggedEvent> events() const;
    // The events from the `first` one on.
    std::vector<LoggedEvent> events_since(std::size_t first) const;
    std::size_t size() const;
    std::size_t count(LoggedEvent::Kind kind) const;

    // Set once SDKDeletePlayer has returned: a callback after it is a fault.
    std::atomic<bool> deleted{false};
    std::atomic<int> after_delete{0};

private:
    const bool keep_frames_;
    mutable std::mutex mutex_;
    std::condition_variable grew_;
    std::vector<LoggedEvent> events_;
    std::function<void(const LoggedEvent &)> hook_;
};

// Callbacks of players that have no log.
int stray_callbacks();

// The record with all ten callbacks logging.
PLAYER_CALLBACK_CONTEXT logging_callbacks();

// A player made with `callbacks` and its log, listed before any event can
// come.
struct TestPlayer {
    void *handle;
    std::shared_ptr<PlayerLog> log;
};
TestPlayer make_player(const PLAYER_CALLBACK_CONTEXT &callbacks = logging_callbacks(), bool keep_frames = true);

// Deletes the player and marks its log, so that later callbacks are caught.
int32_t delete_player(const TestPlayer &player);

// The kinds of `events`, in order, for comparing sequences.
std::vector<LoggedEvent::Kind> kinds_of(const std::vector<LoggedEvent> &events);
std::vector<LoggedEvent> only(const std::vector<LoggedEvent> &events, LoggedEvent::Kind kind);
// The events after the first of kind `first` and before the next of kind
// `last` (to the end when none); empty when there is no `first`.
std::vector<LoggedEvent> between(const std::vector<LoggedEvent> &events, LoggedEvent::Kind first,
                                 LoggedEvent::Kind last);

// 2024-05-01 12:00:00 UTC: a round time for playbacks.
inline constexpr int32_t kNoonMay2024 = 1714564800;

// Players deleted after the test, a logged-in dome camera, and a folder for
// the files the test makes.
class PlayerTest : public CameraTest {
protected:
    void SetUp() override;
    void TearDown() override;

    TestPlayer player(const PLAYER_CALLBACK_CONTEXT &callbacks = logging_callbacks(), bool keep_frames = true);
    // The client ID of `device`'s session.
    int32_t client_id(void *device);
    // A preview of the dome at `quality`, its PlayStart and first frame come.
    TestPlayer previewing(int32_t quality = QZPLAYER_PLAY_QUALITY_VGA);
    // `name` is UTF-8.
    std::filesystem::path file(const std::string &name) const { return folder_ / std::filesystem::u8path(name); }
    // Starts recording `p` to file(name) and waits for RecordStart.
    std::filesystem::path recording(const TestPlayer &p, const std::string &name);

    void *dome = nullptr;

private:
    std::vector<TestPlayer> players_;
    std::filesystem::path folder_;
};

std::vector<uint8_t> read_file(const std::filesystem::path &path);

} // namespace orvane::sim::testing

#endif
