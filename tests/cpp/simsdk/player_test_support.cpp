/*
 * Turns the SDK's C callbacks into events that a test can wait for and compare. Each callback
 * brings the player's handle, which a process-wide table maps to that player's log; the log stamps
 * nothing itself, but runs the test's hook, appends the event and wakes the waiting threads. A
 * player must therefore be listed in the table before its events count as its own. The fixture
 * builds on this: it remembers the players it made, deletes them after the test and checks that
 * none called back afterwards.
 */
#include "player_test_support.h"

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <map>
#include <random>

namespace orvane::sim::testing {

namespace {

class LogTable {
public:
    void add(void *handle, std::shared_ptr<PlayerLog> log) {
        std::lock_guard<std::mutex> lock(mutex_);
        // A handle value that comes again replaces the earlier entry, so its callbacks go to the
        // newest player's log.
        logs_[handle] = std::move(log);
    }
    std::shared_ptr<PlayerLog> find(void *handle) {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = logs_.find(handle);
        // The caller gets its own shared pointer, so the log stays alive once the lock is
        // released.
        return it == logs_.end() ? nullptr : it->second;
    }

    std::atomic<int> strays{0};

private:
    std::mutex mutex_;
    std::map<void *, std::shared_ptr<PlayerLog>> logs_;
};

// Deleted players stay listed, so that a late callback finds its log.
LogTable &table() {
    // Never destroyed, so a callback that arrives while static objects are torn down at exit still
    // has a table to look in.
    static LogTable *const logs = new LogTable;
    return *logs;
}

void log_event(void *handle, LoggedEvent event) {
    const std::shared_ptr<PlayerLog> log = table().find(handle);
    if (!log) {
        ++table().strays;
        return;
    }
    // A late callback is counted here and still logged below, so a test can see which event it
    // was.
    if (log->deleted.load())
        ++log->after_delete;
    // This runs inside the callback, so the current thread is the delivering one.
    event.thread = std::this_thread::get_id();
    log->add(std::move(event));
}

void on_play_start(void *p) { log_event(p, LoggedEvent(LoggedEvent::play_start)); }
void on_play_stop(void *p, int32_t code) { log_event(p, LoggedEvent(LoggedEvent::play_stop, code)); }
void on_play_paused(void *p) { log_event(p, LoggedEvent(LoggedEvent::play_paused)); }
void on_play_time(void *p, int32_t seconds) { log_event(p, LoggedEvent(LoggedEvent::play_time, seconds)); }
void on_snapshot(void *p, int32_t code, const char *path) {
    // A std::string must not be built from a null pointer; the marker also keeps a null path
    // distinct from an empty one.
    log_event(p, LoggedEvent(LoggedEvent::snapshot, code, path != nullptr ? path : "(null)"));
}
void on_record_start(void *p) { log_event(p, LoggedEvent(LoggedEvent::record_start)); }
void on_record_stop(void *p, int32_t code, const char *path) {
    log_event(p, LoggedEvent(LoggedEvent::record_stop, code, path != nullptr ? path : "(null)"));
}
void on_record_duration(void *p, int32_t seconds) { log_event(p, LoggedEvent(LoggedEvent::record_duration, seconds)); }
void on_quality(void *p, int32_t quality) { log_event(p, LoggedEvent(LoggedEvent::quality, quality)); }
void on_data(void *p, const void *data, int32_t length) {
    const auto *bytes = static_cast<const uint8_t *>(data);
    // The bytes are copied into the event, which outlives the callback; `data` must hold `length`
    // readable bytes.
    log_event(p, LoggedEvent(LoggedEvent::data, length, {}, std::vector<uint8_t>(bytes, bytes + length)));
}

} // namespace

const char *kind_name(LoggedEvent::Kind kind) {
    // Indexed by the enum's value, so the order must match Kind: quality is 8 and gives
    // "ChangeQuality". A new kind needs its name at the same position.
    static const char *const names[] = {"PlayStart",   "PlayStop",   "PlayPaused",     "PlayTime",      "Snapshot",
                                        "RecordStart", "RecordStop", "RecordDuration", "ChangeQuality", "ReceiveData"};
    return names[kind];
}

void PlayerLog::on_event(std::function<void(const LoggedEvent &)> hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    hook_ = std::move(hook);
}

void PlayerLog::add(LoggedEvent event) {
    std::function<void(const LoggedEvent &)> hook;
    {
        // The hook is copied under the lock but called without it, so it may use the log or block
        // without holding up readers. The event is not yet in events_ at that point.
        std::lock_guard<std::mutex> lock(mutex_);
        hook = hook_;
    }
    // Done before the hook runs, so the hook sees no bytes either; `value` still holds the data
    // length.
    if (!keep_frames_)
        event.bytes.clear();
    if (hook)
        hook(event);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(std::move(event));
    }
    // Wakes every waiter, since each may be waiting for a different condition.
    grew_.notify_all();
}

bool PlayerLog::wait_until(const std::function<bool(const std::vector<LoggedEvent> &)> &done,
                           std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition is tested before sleeping, so events already logged satisfy it at once; at the
    // deadline the result is its last value.
    return grew_.wait_for(lock, limit, [&] { return done(events_); });
}

bool PlayerLog::wait_for(LoggedEvent::Kind kind, std::size_t count, std::chrono::milliseconds limit) {
    // Counts from the start of the log, earlier events included. It filters the vector it is
    // handed, because count() would lock the mutex this thread already holds.
    return wait_until([&](const std::vector<LoggedEvent> &events) { return only(events, kind).size() >= count; },
                      limit);
}

bool PlayerLog::wait_for_since(std::size_t first, LoggedEvent::Kind kind, std::chrono::milliseconds limit) {
    return wait_until(
        [&](const std::vector<LoggedEvent> &events) {
            // The size test comes first, as an iterator past the end would be invalid. With
            // `first` 3, taken from size(), only the fourth event or a later one counts.
            return events.size() > first &&
                   std::any_of(events.begin() + static_cast<std::ptrdiff_t>(first), events.end(),
                               [&](const LoggedEvent &event) { return event.kind == kind; });
        },
        limit);
}

std::vector<LoggedEvent> PlayerLog::events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

std::vector<LoggedEvent> PlayerLog::events_since(std::size_t first) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Clamped to the end: `first` 7 in a log of 4 events gives an empty result.
    return std::vector<LoggedEvent>(events_.begin() + static_cast<std::ptrdiff_t>(std::min(first, events_.size())),
                                    events_.end());
}

std::size_t PlayerLog::size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_.size();
}

std::size_t PlayerLog::count(LoggedEvent::Kind kind) const { return only(events(), kind).size(); }

int stray_callbacks() { return table().strays.load(); }

PLAYER_CALLBACK_CONTEXT logging_callbacks() {
    return PLAYER_CALLBACK_CONTEXT{on_play_start,   on_play_stop,   on_play_paused,     on_play_time, on_snapshot,
                                   on_record_start, on_record_stop, on_record_duration, on_quality,   on_data};
}

TestPlayer make_player(const PLAYER_CALLBACK_CONTEXT &callbacks, bool keep_frames) {
    TestPlayer made{SDKCreatePlayer(callbacks), std::make_shared<PlayerLog>(keep_frames)};
    EXPECT_NE(made.handle, nullptr);
    // The handle is the key, so the log can be listed only after SDKCreatePlayer has returned.
    table().add(made.handle, made.log);
    return made;
}

int32_t delete_player(const TestPlayer &player) {
    const int32_t result = SDKDeletePlayer(player.handle);
    // Set after the call, so callbacks delivered while the deletion is still under way do not
    // count as late.
    player.log->deleted.store(true);
    return result;
}

std::vector<LoggedEvent::Kind> kinds_of(const std::vector<LoggedEvent> &events) {
    std::vector<LoggedEvent::Kind> kinds;
    for (const LoggedEvent &event : events)
        kinds.push_back(event.kind);
    return kinds;
}

std::vector<LoggedEvent> only(const std::vector<LoggedEvent> &events, LoggedEvent::Kind kind) {
    std::vector<LoggedEvent> picked;
    std::copy_if(events.begin(), events.end(), std::back_inserter(picked),
                 [&](const LoggedEvent &event) { return event.kind == kind; });
    return picked;
}

std::vector<LoggedEvent> between(const std::vector<LoggedEvent> &events, LoggedEvent::Kind first,
                                 LoggedEvent::Kind last) {
    const auto is = [](LoggedEvent::Kind kind) { return [kind](const LoggedEvent &e) { return e.kind == kind; }; };
    const auto from = std::find_if(events.begin(), events.end(), is(first));
    if (from == events.end())
        return {};
    // Searching from the element after `first` lets both kinds be the same: data, play_time, data
    // gives just the play_time.
    return std::vector<LoggedEvent>(from + 1, std::find_if(from + 1, events.end(), is(last)));
}

void PlayerTest::SetUp() {
    CameraTest::SetUp();
    dome = logged_in(kDome);
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // The random number tells apart the folders of repeated or parallel runs of one test.
    folder_ = std::filesystem::temp_directory_path() /
              ("simsdk_player_" + test + "_" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder_);
}

void PlayerTest::TearDown() {
    // Players go before the folder, since a recording may still be writing into it.
    for (const TestPlayer &made : players_) {
        delete_player(made); // a test may have deleted it already
        EXPECT_EQ(made.log->after_delete.load(), 0) << "callbacks after SDKDeletePlayer returned";
    }
    // With an error code, a folder that cannot be removed neither throws nor fails the test.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    CameraTest::TearDown();
}

TestPlayer PlayerTest::player(const PLAYER_CALLBACK_CONTEXT &callbacks, bool keep_frames) {
    players_.push_back(make_player(callbacks, keep_frames));
    return players_.back();
}

int32_t PlayerTest::client_id(void *device) {
    const Received got = answer(device, SDKReqGetClientID);
    EXPECT_EQ(got.response.mError, IPC_EC_OK);
    return got.response.mRval;
}

TestPlayer PlayerTest::previewing(int32_t quality) {
    TestPlayer made = player();
    EXPECT_EQ(SDKPlayerStartPreview(made.handle, dome, 0, quality, nullptr), 0);
    // The log is new, so the first data event in it belongs to this preview.
    EXPECT_TRUE(made.log->wait_for(LoggedEvent::data));
    return made;
}

std::filesystem::path PlayerTest::recording(const TestPlayer &p, const std::string &name) {
    const std::filesystem::path path = file(name);
    EXPECT_EQ(SDKPlayerStartRecord(p.handle, path.u8string().c_str()), 0);
    EXPECT_TRUE(p.log->wait_for(LoggedEvent::record_start));
    return path;
}

std::vector<uint8_t> read_file(const std::filesystem::path &path) {
    // Binary mode keeps the bytes unchanged. A file that cannot be opened gives an empty vector,
    // just as an empty file does.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace orvane::sim::testing
