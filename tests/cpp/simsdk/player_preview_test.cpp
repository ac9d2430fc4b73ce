// Live preview: its events in order, its frames, the refusals, and the
// ways a stream ends without a stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "QZSim.h"
#include "media/jpeg.h"
#include "player_test_support.h"

using namespace orvane::sim::testing;

namespace {

using Kind = LoggedEvent::Kind;

class PreviewTest : public PlayerTest {};

// The cast drops the fraction of a second: a clock at 12.9 s gives 12. Readings taken around a
// stream can therefore equal its first or last tick, and comparisons with them have to allow
// equality.
int64_t utc_seconds_now() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// Meant for data events, whose bytes hold a JPEG picture; callers check the kind first.
orvane::sim::media::DecodedJpeg decoded(const LoggedEvent &frame) {
    return orvane::sim::media::decode_jpeg(frame.bytes.data(), frame.bytes.size());
}

TEST_F(PreviewTest, StartsFramesTicksAndStopsInOrder) {
    ASSERT_EQ(QZSim_SetFrameRate(25), 0);
    const TestPlayer p = player();
    // Read before the start, as its partner is read after PlayStop, so the stream's whole life
    // lies between the two and so must its ticks.
    const int64_t before = utc_seconds_now();
    ASSERT_EQ(SDKPlayerStartPreview(p.handle, dome, 0, QZPLAYER_PLAY_QUALITY_VGA, nullptr), 0);
    // Two PlayTime ticks need a second boundary in between.
    ASSERT_TRUE(p.log->wait_for(Kind::play_time, 2));
    ASSERT_EQ(SDKPlayerStopPreview(p.handle), 0);
    ASSERT_TRUE(p.log->wait_for(Kind::play_stop));
    const int64_t after = utc_seconds_now();
    // The first stop has ended the stream, so a second finds nothing to stop.
    EXPECT_EQ(SDKPlayerStopPreview(p.handle), IPC_EC_REJECTED);

    const std::vector<LoggedEvent> events = p.log->events();
    // Leaves the test when the log is too short, since front(), back() and events[1] below need
    // the entries to exist.
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events.front().kind, Kind::play_start);
    EXPECT_EQ(events[1].kind, Kind::data) << "the first frame comes right after PlayStart";
    EXPECT_EQ(events.back().kind, Kind::play_stop);
    EXPECT_EQ(events.back().value, QZPLAYER_PLAY_OK);
    const std::vector<LoggedEvent> ticks = only(events, Kind::play_time);
    // Ticks must rise strictly: 100, 101 passes, while 100, 100 would mean two PlayTimes for one
    // second. The first tick has no predecessor, hence the check of i.
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        EXPECT_GE(ticks[i].value, before);
        EXPECT_LE(ticks[i].value, after);
        if (i > 0) {
            EXPECT_GT(ticks[i].value, ticks[i - 1].value) << "one PlayTime per new second";
        }
    }
    for (const LoggedEvent &event : events) {
        // Events must come on a thread other than the one that runs the test and called the start.
        EXPECT_NE(event.thread, std::this_thread::get_id()) << kind_name(event.kind);
        if (event.kind != Kind::data)
            continue;
        const auto picture = decoded(event);
        EXPECT_EQ(picture.width, 640);
        EXPECT_EQ(picture.height, 480);
        EXPECT_EQ(event.value, static_cast<int32_t>(event.bytes.size()));
    }
    // The inner lambda copies kind, because the outer call's parameter is gone by the time
    // count_if uses the predicate.
    const auto is = [](Kind kind) { return [kind](const LoggedEvent &e) { return e.kind == kind; }; };
    // The checks of the first and last event would miss a second PlayStart or PlayStop in the
    // middle; the counts catch it.
    EXPECT_EQ(std::count_if(events.begin(), events.end(), is(Kind::play_start)), 1);
    EXPECT_EQ(std::count_if(events.begin(), events.end(), is(Kind::play_stop)), 1);
}

TEST_F(PreviewTest, ChangeQualityResizesTheNextFrames) {
    // Starting in HD makes the change visible in the picture: 1280x720 before it, 640x480 after.
    const TestPlayer p = previewing(QZPLAYER_PLAY_QUALITY_HD);
    // Both refused values must leave the stream as it is and log no quality event, which the count
    // at the end confirms.
    EXPECT_EQ(SDKPlayerChangeQuality(p.handle, 2), IPC_EC_RVAL);
    EXPECT_EQ(SDKPlayerChangeQuality(p.handle, QZPLAYER_PLAY_QUALITY_NONE), IPC_EC_RVAL);
    ASSERT_EQ(SDKPlayerChangeQuality(p.handle, QZPLAYER_PLAY_QUALITY_VGA), 0);
    // Waits for two frames logged after the quality event. While that event is missing, find_if
    // returns the end, the count runs over an empty range and gives 0, and the wait goes on.
    ASSERT_TRUE(p.log->wait_until([](const std::vector<LoggedEvent> &events) {
        const auto changed =
            std::find_if(events.begin(), events.end(), [](const LoggedEvent &e) { return e.kind == Kind::quality; });
        return std::count_if(changed, events.end(), [](const LoggedEvent &e) { return e.kind == Kind::data; }) >= 2;
    }));
    EXPECT_EQ(SDKPlayerResize(p.handle), 0);
    const std::vector<LoggedEvent> events = p.log->events();
    // Follows the log in order and flips at the quality event, so one frame of the old size after
    // it, or of the new size before it, fails the test.
    bool changed = false;
    for (const LoggedEvent &event : events) {
        if (event.kind == Kind::quality) {
            EXPECT_EQ(event.value, QZPLAYER_PLAY_QUALITY_VGA);
            changed = true;
        }
        if (event.kind != Kind::data)
            continue;
        const auto picture = decoded(event);
        EXPECT_EQ(picture.width, changed ? 640 : 1280);
        EXPECT_EQ(picture.height, changed ? 480 : 720);
    }
    EXPECT_EQ(p.log->count(Kind::quality), 1u);
}

// Accepted starts the camera refuses: PlayStop with the reason and nothing
// else, and the player is free for the next start.
TEST_F(PreviewTest, RefusedStartsEndWithTheReason) {
    void *never_logged_in = bound_to(kDome);
    void *recorder = logged_in(kRecorder);
    void *offline = logged_in(kFixed);
    // Done after the login, so that the login can succeed and the camera's being offline is what
    // refuses the start.
    ASSERT_EQ(QZSim_SetDeviceOnline(kFixed.address, kFixed.port, 0), 0);
    const int32_t dome_client = client_id(dome);
    // The start itself must return 0; code is the value expected later in the PlayStop event.
    struct Case {
        const char *label;
        std::function<int32_t(void *player)> start;
        int32_t code;
    } cases[] = {
        {"not logged in", [&](void *p) { return SDKPlayerStartPreview(p, never_logged_in, 0, 0, nullptr); },
         QZPLAYER_PLAY_AUTH_FAILED},
        {"offline camera", [&](void *p) { return SDKPlayerStartPreview(p, offline, 0, 0, nullptr); },
         QZPLAYER_PLAY_DEVICE_OFFLINE},
        {"IPC channel 1", [&](void *p) { return SDKPlayerStartPreview(p, dome, 1, 0, nullptr); },
         QZPLAYER_PLAY_INVALID_CHANNEL},
        {"IPC channel -1", [&](void *p) { return SDKPlayerStartPreview(p, dome, -1, 0, nullptr); },
         QZPLAYER_PLAY_INVALID_CHANNEL},
        {"NVR channel past the last",
         [&](void *p) { return SDKPlayerStartPreview(p, recorder, kRecorderChannels, 0, nullptr); },
         QZPLAYER_PLAY_INVALID_CHANNEL},
        {"unknown quality", [&](void *p) { return SDKPlayerStartPreview(p, dome, 0, 2, nullptr); },
         QZPLAYER_PLAY_PARAMETER_ERROR},
        {"playback, wrong client ID",
         [&](void *p) {
             // One off from the valid ID with all else in order, so the ID alone can be the
             // reason.
             return SDKPlayerStartPlayback(p, dome, dome_client + 1, 0, QZPLAYER_PLAYBACK_EVENT_TIMING, kNoonMay2024,
                                           kNoonMay2024 + 60, nullptr);
         },
         QZPLAYER_PLAY_AUTH_FAILED},
        {"playback, not logged in",
         [&](void *p) {
             return SDKPlayerStartPlayback(p, never_logged_in, 0, 0, QZPLAYER_PLAYBACK_EVENT_TIMING, kNoonMay2024,
                                           kNoonMay2024 + 60, nullptr);
         },
         QZPLAYER_PLAY_AUTH_FAILED},
        {"playback, NVR channel -1",
         [&](void *p) {
             return SDKPlayerStartPlayback(p, recorder, client_id(recorder), -1, QZPLAYER_PLAYBACK_EVENT_TIMING,
                                           kNoonMay2024, kNoonMay2024 + 60, nullptr);
         },
         QZPLAYER_PLAY_INVALID_CHANNEL},
        {"playback, unknown event type",
         [&](void *p) {
             // Of the two zeros the first is the channel, which is valid, and the second is the
             // event type under test.
             return SDKPlayerStartPlayback(p, dome, dome_client, 0, 0, kNoonMay2024, kNoonMay2024 + 60, nullptr);
         },
         QZPLAYER_PLAY_PARAMETER_ERROR},
        {"playback, empty range",
         [&](void *p) {
             // Start equals end, which is refused. A proper range that merely holds no motion
             // recording is accepted and plays to its finish instead.
             return SDKPlayerStartPlayback(p, dome, dome_client, 0, QZPLAYER_PLAYBACK_EVENT_TIMING, kNoonMay2024,
                                           kNoonMay2024, nullptr);
         },
         QZPLAYER_PLAY_PARAMETER_ERROR},
        {"playback, range before the epoch",
         [&](void *p) {
             return SDKPlayerStartPlayback(p, dome, dome_client, 0, QZPLAYER_PLAYBACK_EVENT_MOTION, -60, 60, nullptr);
         },
         QZPLAYER_PLAY_PARAMETER_ERROR},
    };
    const TestPlayer p = player();
    // One player goes through all cases, so seen is also the expected log length: in the third
    // case the third PlayStop is awaited and the log must hold exactly 3 events.
    std::size_t seen = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_EQ(c.start(p.handle), 0);
        ASSERT_TRUE(p.log->wait_for(Kind::play_stop, ++seen));
        const std::vector<LoggedEvent> events = p.log->events();
        EXPECT_EQ(events.size(), seen) << "PlayStop alone, nothing before or after";
        EXPECT_EQ(events.back().kind, Kind::play_stop);
        EXPECT_EQ(events.back().value, c.code);
    }
    // A refusal left the player free.
    ASSERT_EQ(SDKPlayerStartPreview(p.handle, dome, 0, QZPLAYER_PLAY_QUALITY_VGA, nullptr), 0);
    EXPECT_TRUE(p.log->wait_for(Kind::data));
}

// Refused at once, with no event.
TEST_F(PreviewTest, RefusalsReturnedAtOnce) {
    const TestPlayer p = previewing();
    const TestPlayer idle = player();
    EXPECT_EQ(SDKPlayerStartPreview(p.handle, dome, 0, 0, nullptr), IPC_EC_REJECTED);
    EXPECT_EQ(
        SDKPlayerStartPlayback(p.handle, dome, client_id(dome), 0, QZPLAYER_PLAYBACK_EVENT_TIMING, 0, 60, nullptr),
        IPC_EC_REJECTED);
    EXPECT_EQ(SDKPlayerStartPreview(idle.handle, nullptr, 0, 0, nullptr), IPC_EC_DEV_NOT_FOUND);
    // A player's handle, its own or another's, does not pass for a device handle.
    EXPECT_EQ(SDKPlayerStartPreview(idle.handle, idle.handle, 0, 0, nullptr), IPC_EC_DEV_NOT_FOUND);
    EXPECT_EQ(SDKPlayerStartPlayback(idle.handle, p.handle, 1, 0, 1, 0, 60, nullptr), IPC_EC_DEV_NOT_FOUND);
    // Nothing to steer without a playback.
    for (void *handle : {p.handle, idle.handle}) {
        EXPECT_EQ(SDKPlayerPause(handle), IPC_EC_REJECTED);
        EXPECT_EQ(SDKPlayerResume(handle), IPC_EC_REJECTED);
        EXPECT_EQ(SDKPlayerSeek(handle, 0), IPC_EC_REJECTED);
        EXPECT_EQ(SDKPlayerStopPlayback(handle), IPC_EC_REJECTED);
    }
    EXPECT_EQ(SDKPlayerStopPreview(idle.handle), IPC_EC_REJECTED);
    EXPECT_EQ(SDKPlayerChangeQuality(idle.handle, QZPLAYER_PLAY_QUALITY_HD), IPC_EC_REJECTED);
    EXPECT_EQ(SDKPlayerResize(idle.handle), 0);
    EXPECT_TRUE(idle.log->events().empty());

    // Comes last because the start after it must fail although player, device and channel are the
    // ones that work elsewhere.
    SDKAppReqStop(nullptr, nullptr, 1);
    EXPECT_EQ(SDKPlayerStartPreview(idle.handle, dome, 0, 0, nullptr), IPC_EC_GENERAL);
}

TEST_F(PreviewTest, AStreamEndsWithItsCameraOrDevice) {
    // A second handle to the camera that dome is bound to, so that deleting it can be told apart
    // from losing the camera: on_dome must survive the deletion and end later with its own reason.
    void *doomed = logged_in(kDome);
    const TestPlayer on_doomed = player();
    ASSERT_EQ(SDKPlayerStartPreview(on_doomed.handle, doomed, 0, 0, nullptr), 0);
    const TestPlayer on_dome = previewing();
    const TestPlayer on_fixed = player();
    ASSERT_EQ(SDKPlayerStartPreview(on_fixed.handle, logged_in(kFixed), 0, 0, nullptr), 0);
    ASSERT_TRUE(on_doomed.log->wait_for(Kind::data));
    ASSERT_TRUE(on_fixed.log->wait_for(Kind::data));

    // The deletion has to precede taking the camera offline, which would otherwise end this stream
    // too, with the other reason.
    ASSERT_EQ(SDKDeleteDevice(doomed), 0);
    ASSERT_TRUE(on_doomed.log->wait_for(Kind::play_stop));
    EXPECT_EQ(on_doomed.log->events().back().value, QZPLAYER_PLAY_DEVICE_ID_NOT_EXIST);

    ASSERT_EQ(QZSim_SetDeviceOnline(kDome.address, kDome.port, 0), 0);
    ASSERT_TRUE(on_dome.log->wait_for(Kind::play_stop));
    EXPECT_EQ(on_dome.log->events().back().value, QZPLAYER_PLAY_DEVICE_OFFLINE);

    // Only that camera's streams end; the fixed camera goes on.
    const std::size_t frames = on_fixed.log->count(Kind::data);
    // Counted after the dome's streams ended: with 7 frames logged by then, the wait is for the
    // 9th, which shows that frames still flow.
    ASSERT_TRUE(on_fixed.log->wait_for(Kind::data, frames + 2));
    EXPECT_EQ(on_fixed.log->count(Kind::play_stop), 0u);
    // Checked at the very end, since the fixed camera's further frames gave late events of the
    // ended streams time to show up.
    for (const TestPlayer *ended : {&on_doomed, &on_dome}) {
        EXPECT_EQ(ended->log->events().back().kind, Kind::play_stop) << "nothing after PlayStop";
    }
}

} // namespace
