// Players' handles and deletion: no callback of a player starts once
// SDKDeletePlayer has returned, whether it is called from another thread
// while events flow or from inside one of the player's own callbacks; and
// players with NULL callbacks.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>

#include "../media/avi_reader.h"
#include "QZSim.h"
#include "player_test_support.h"

using namespace orvane::sim::testing;

namespace {

namespace fs = std::filesystem;
using Kind = LoggedEvent::Kind;

class DeletePlayerTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        ASSERT_EQ(QZSim_SetFrameRate(100), 0); // events flow all the time
    }

    void TearDown() override {
        EXPECT_EQ(stray_callbacks(), 0);
        PlayerTest::TearDown();
    }

    // Many players, each deleted by `finish`; none may hear a callback
    // afterwards, which the last players' traffic gives time to show.
    void delete_many(int count, const std::function<void(const TestPlayer &, int)> &finish) {
        std::vector<TestPlayer> made;
        for (int i = 0; i < count; ++i) {
            const TestPlayer p = make_player(logging_callbacks(), false);
            made.push_back(p);
            finish(p, i);
            ASSERT_TRUE(p.log->deleted.load()) << "iteration " << i;
        }
        const TestPlayer last = previewing();
        ASSERT_TRUE(last.log->wait_for(Kind::data, 20));
        for (const TestPlayer &p : made) {
            EXPECT_EQ(p.log->after_delete.load(), 0);
            EXPECT_EQ(SDKDeletePlayer(p.handle), IPC_EC_DEV_NOT_FOUND);
        }
    }
};

TEST_F(DeletePlayerTest, HandlesAreUniqueAndRefusedOnceDeleted) {
    const int32_t before = QZSim_PlayerCount();
    std::set<void *> seen;
    for (int i = 0; i < 200; ++i) {
        void *handle = SDKCreatePlayer(logging_callbacks());
        ASSERT_NE(handle, nullptr);
        ASSERT_TRUE(seen.insert(handle).second) << "a handle was issued twice";
        ASSERT_EQ(QZSim_PlayerCount(), before + 1);
        ASSERT_EQ(SDKDeletePlayer(handle), IPC_EC_OK);
        ASSERT_EQ(SDKDeletePlayer(handle), IPC_EC_DEV_NOT_FOUND);
        ASSERT_EQ(SDKPlayerStartPreview(handle, dome, 0, 0, nullptr), IPC_EC_DEV_NOT_FOUND);
        ASSERT_EQ(SDKPlayerResize(handle), IPC_EC_DEV_NOT_FOUND);
    }
    EXPECT_EQ(QZSim_PlayerCount(), before);
    EXPECT_EQ(SDKDeleteDevice(*seen.begin()), IPC_EC_DEV_NOT_FOUND) << "a player handle is no device handle";
}

// From the thread that calls the player's callbacks: the delete must not
// wait for itself, and the callbacks it cuts short stay away.
TEST_F(DeletePlayerTest, FromInsideItsOwnCallbacks) {
    const Kind deleters[] = {Kind::play_start, Kind::data, Kind::play_time, Kind::record_start};
    delete_many(300, [&](const TestPlayer &p, int i) {
        const Kind deleter = deleters[i % 4];
        std::atomic<int32_t> result{1};
        p.log->on_event([&, handle = p.handle, deleter](const LoggedEvent &event) {
            if (event.kind != deleter || p.log->deleted.load())
                return;
            result = SDKDeletePlayer(handle);
            p.log->deleted.store(true);
        });
        ASSERT_EQ(SDKPlayerStartPreview(p.handle, dome, 0, QZPLAYER_PLAY_QUALITY_VGA, nullptr), 0);
        if (deleter == Kind::record_start) {
            ASSERT_EQ(SDKPlayerStartRecord(p.handle, file("inside-" + std::to_string(i) + ".avi").u8string().c_str()),
                      0);
        }
        ASSERT_TRUE(eventually([&] { return p.log->deleted.load(); })) << "iteration " << i;
        EXPECT_EQ(result.load(), IPC_EC_OK);
        const std::vector<LoggedEvent> events = p.log->events();
        EXPECT_EQ(events.back().kind, deleter) << "nothing after the deleting callback";
    });
    // A recording cut short so is still a complete file.
    for (const auto &entry : fs::directory_iterator(file(""))) {
        AviContents avi;
        EXPECT_TRUE(read_avi(read_file(entry.path()), avi)) << entry.path();
    }
}

// From another thread while frames flow. Every other time the callback is
// still running when the delete starts: the delete must wait for it.
TEST_F(DeletePlayerTest, FromAnotherThreadWhileEventsFlow) {
    delete_many(300, [&](const TestPlayer &p, int i) {
        const bool overlap = i % 2 == 0;
        std::atomic<bool> in_callback{false};
        std::atomic<bool> deleting{false};
        if (overlap) {
            p.log->on_event([&](const LoggedEvent &event) {
                if (event.kind != Kind::data || !deleting.load())
                    return;
                in_callback = true;
                // Until the delete has unregistered the player, then a little on.
                eventually([&] { return QZSim_PlayerCount() == 0; }, kWaitLimit);
                in_callback = false;
            });
        }
        ASSERT_EQ(SDKPlayerStartPreview(p.handle, dome, 0, QZPLAYER_PLAY_QUALITY_VGA, nullptr), 0);
        ASSERT_TRUE(p.log->wait_for(Kind::data));
        deleting = true;
        if (overlap) {
            ASSERT_TRUE(eventually([&] { return in_callback.load(); }));
        }
        ASSERT_EQ(delete_player(p), IPC_EC_OK);
        EXPECT_FALSE(in_callback.load()) << "the delete returned while a callback ran, iteration " << i;
    });
}

// Two players' callbacks delete each other's player at the same time: one
// delete waits for the other's callback, the other cannot wait (that would
// close the circle) and returns while the first callback still runs; no
// callback of either player starts once both have returned.
TEST_F(DeletePlayerTest, TwoCallbacksDeleteEachOthersPlayer) {
    for (int round = 0; round < 100; ++round) {
        Watchdog watchdog("round " + std::to_string(round) + " of two player callbacks deleting each other's player");
        const TestPlayer one = previewing();
        const TestPlayer two = previewing();
        std::mutex mutex;
        std::condition_variable changed;
        int arrived = 0;
        std::atomic<int32_t> deleted_one{1}, deleted_two{1};
        std::atomic<std::size_t> logged_at_delete[2] = {{0}, {0}};
        const auto deleter = [&](const TestPlayer &self, const TestPlayer &other, std::atomic<int32_t> &result,
                                 std::atomic<std::size_t> &logged) {
            auto fired = std::make_shared<std::atomic<bool>>(false);
            self.log->on_event(
                [&, fired, self_log = self.log.get(), other_handle = other.handle](const LoggedEvent &event) {
                    if (event.kind != Kind::data || fired->exchange(true))
                        return;
                    Watchdog::note("in a player's callback, deleting the other player");
                    {
                        std::unique_lock<std::mutex> lock(mutex);
                        ++arrived;
                        changed.notify_all();
                        changed.wait_for(lock, std::chrono::seconds(2), [&] { return arrived >= 2; });
                    }
                    logged = self_log->size() + 1; // this event is logged as the hook returns
                    result = SDKDeletePlayer(other_handle);
                    Watchdog::note("a player's callback returns");
                });
        };
        deleter(one, two, deleted_two, logged_at_delete[0]);
        deleter(two, one, deleted_one, logged_at_delete[1]);
        ASSERT_TRUE(eventually([&] { return deleted_one.load() != 1 && deleted_two.load() != 1; }));
        EXPECT_EQ(deleted_one.load(), IPC_EC_OK);
        EXPECT_EQ(deleted_two.load(), IPC_EC_OK);
        // Both deleting callbacks finish; then nothing more may come.
        ASSERT_TRUE(one.log->wait_until([&](const auto &events) { return events.size() >= logged_at_delete[0]; }));
        ASSERT_TRUE(two.log->wait_until([&](const auto &events) { return events.size() >= logged_at_delete[1]; }));
        one.log->deleted = true;
        two.log->deleted = true;
    }
    const TestPlayer last = previewing();
    ASSERT_TRUE(last.log->wait_for(Kind::data, 20));
}

TEST_F(DeletePlayerTest, WhileRecordingLeavesACompleteFile) {
    const TestPlayer p = previewing();
    const fs::path path = recording(p, u8"gel\u00f6scht.avi");
    ASSERT_TRUE(p.log->wait_for(Kind::data, p.log->count(Kind::data) + 30));
    ASSERT_EQ(delete_player(p), IPC_EC_OK);
    const std::size_t delivered =
        only(between(p.log->events(), Kind::record_start, Kind::record_stop), Kind::data).size();
    AviContents avi;
    ASSERT_TRUE(read_avi(read_file(path), avi));
    // The frame being delivered as the delete came may be in the file
    // without its ReceiveData.
    EXPECT_GE(avi.frames.size(), delivered);
    EXPECT_LE(avi.frames.size(), delivered + 1);
    EXPECT_EQ(p.log->count(Kind::record_stop), 0u);
}

TEST_F(DeletePlayerTest, NullCallbacksAreSkipped) {
    const TestPlayer silent = player(PLAYER_CALLBACK_CONTEXT{});
    ASSERT_EQ(SDKPlayerStartPlayback(silent.handle, dome, client_id(dome), 0, QZPLAYER_PLAYBACK_EVENT_TIMING,
                                     kNoonMay2024, kNoonMay2024 + 3600, nullptr),
              0);
    // Snapshots and recordings are made all the same; paused, the recording
    // gets no frame and is removed as too short when it stops.
    const fs::path snapshot = file("silent.jpg");
    ASSERT_TRUE(eventually([&] { return SDKPlayerSnapshot(silent.handle, snapshot.u8string().c_str()) == 0; }));
    ASSERT_EQ(SDKPlayerPause(silent.handle), 0);
    const fs::path recording = file("silent.avi");
    ASSERT_EQ(SDKPlayerStartRecord(silent.handle, recording.u8string().c_str()), 0);
    ASSERT_EQ(SDKPlayerChangeQuality(silent.handle, QZPLAYER_PLAY_QUALITY_HD), 0);
    ASSERT_TRUE(eventually([&] { return fs::exists(snapshot) && fs::exists(recording); }));
    ASSERT_EQ(SDKPlayerStopRecord(silent.handle), 0);
    EXPECT_TRUE(eventually([&] { return !fs::exists(recording); }));
    ASSERT_EQ(SDKPlayerStopPlayback(silent.handle), 0);

    // Only the callbacks given are called.
    PLAYER_CALLBACK_CONTEXT stop_only{};
    stop_only.PlayStopCallback = logging_callbacks().PlayStopCallback;
    const TestPlayer partial = player(stop_only);
    ASSERT_EQ(SDKPlayerStartPreview(partial.handle, dome, 0, QZPLAYER_PLAY_QUALITY_VGA, nullptr), 0);
    ASSERT_TRUE(eventually([&] { return SDKPlayerSnapshot(partial.handle, "") == 0; }));
    ASSERT_EQ(SDKPlayerStopPreview(partial.handle), 0);
    ASSERT_TRUE(partial.log->wait_for(Kind::play_stop));
    EXPECT_EQ(kinds_of(partial.log->events()), std::vector<Kind>{Kind::play_stop});
    EXPECT_TRUE(silent.log->events().empty());
}

// A stop of the app context ends streams and recordings without a word;
// the players stay and play again after a new start.
TEST_F(DeletePlayerTest, AppStopEndsStreamsSilently) {
    const TestPlayer p = previewing();
    const fs::path path = recording(p, "stopped.avi");
    ASSERT_GT(SDKAppReqStop(nullptr, nullptr, 1), 0);
    const std::size_t at_stop = p.log->size();
    AviContents avi;
    EXPECT_TRUE(read_avi(read_file(path), avi));
    EXPECT_EQ(SDKPlayerStopPreview(p.handle), IPC_EC_REJECTED);

    ASSERT_GT(SDKAppReqStart(nullptr, nullptr, 1), 0);
    QZSim_SetLatencyMs(1);
    ASSERT_EQ(error_of(dome, login_request(kDome.user, kDome.password)), IPC_EC_OK); // the fleet was loaded anew
    ASSERT_EQ(SDKPlayerStartPreview(p.handle, dome, 0, QZPLAYER_PLAY_QUALITY_VGA, nullptr), 0);
    ASSERT_TRUE(p.log->wait_for_since(at_stop, Kind::data));
    const std::vector<LoggedEvent> after = p.log->events_since(at_stop);
    EXPECT_EQ(after.front().kind, Kind::play_start) << "nothing of the old stream came after the stop";
    EXPECT_EQ(p.log->count(Kind::play_stop), 0u);
    EXPECT_EQ(p.log->count(Kind::record_stop), 0u);
}

} // namespace
