// Playback of the cameras' made-up recordings: stream time, pause, resume,
// seek, the end of the range, and the motion segments.
#include <gtest/gtest.h>

#include <vector>

#include "QZSim.h"
#include "player_test_support.h"

using namespace orvane::sim::testing;

namespace {

using Kind = LoggedEvent::Kind;

class PlaybackTest : public PlayerTest {
protected:
    int32_t play(const TestPlayer &p, int32_t event_type, int32_t start, int32_t end) {
        return SDKPlayerStartPlayback(p.handle, dome, client_id(dome), 0, event_type, start, end, nullptr);
    }
};

std::vector<int32_t> times_of(const std::vector<LoggedEvent> &events) {
    std::vector<int32_t> times;
    for (const LoggedEvent &tick : only(events, Kind::play_time))
        times.push_back(tick.value);
    return times;
}

bool ends_with(const std::vector<LoggedEvent> &events, Kind kind) {
    return !events.empty() && events.back().kind == kind;
}

// PlayTime tells every frame's stream time when each frame moves on by
// seconds.
TEST_F(PlaybackTest, PlaysTheRangeAndFinishes) {
    ASSERT_EQ(QZSim_SetPlaybackSpeed(60), 0);
    ASSERT_EQ(QZSim_SetFrameRate(20), 0); // 3 s of stream time a frame
    const TestPlayer p = player();
    ASSERT_EQ(play(p, QZPLAYER_PLAYBACK_EVENT_TIMING, kNoonMay2024, kNoonMay2024 + 10), 0);
    ASSERT_TRUE(p.log->wait_for(Kind::play_stop));
    const std::vector<LoggedEvent> events = p.log->events();
    EXPECT_EQ(times_of(events),
              (std::vector<int32_t>{kNoonMay2024, kNoonMay2024 + 3, kNoonMay2024 + 6, kNoonMay2024 + 9}));
    EXPECT_EQ(kinds_of(events),
              (std::vector<Kind>{Kind::play_start, Kind::data, Kind::play_time, Kind::data, Kind::play_time, Kind::data,
                                 Kind::play_time, Kind::data, Kind::play_time, Kind::play_stop}));
    EXPECT_EQ(events.back().value, QZPLAYER_PLAY_FINISHED);
    EXPECT_EQ(SDKPlayerStopPlayback(p.handle), IPC_EC_REJECTED);
}

TEST_F(PlaybackTest, PauseResumeAndSeek) {
    ASSERT_EQ(QZSim_SetFrameRate(50), 0);
    ASSERT_EQ(QZSim_SetPlaybackSpeed(50), 0); // a second of stream time a frame
    const TestPlayer p = player();
    const int32_t start = kNoonMay2024;
    const int32_t end = kNoonMay2024 + 3600;
    ASSERT_EQ(play(p, QZPLAYER_PLAYBACK_EVENT_TIMING, start, end), 0);
    ASSERT_TRUE(p.log->wait_for(Kind::play_time, 3));
    EXPECT_EQ(SDKPlayerResume(p.handle), IPC_EC_REJECTED) << "not paused";
    ASSERT_EQ(SDKPlayerPause(p.handle), 0);
    EXPECT_EQ(SDKPlayerPause(p.handle), IPC_EC_REJECTED) << "paused already";
    ASSERT_TRUE(p.log->wait_for(Kind::play_paused));

    // Give a paused stream time to misbehave: another player's frames pass.
    const TestPlayer metronome = previewing();
    ASSERT_TRUE(metronome.log->wait_for(Kind::data, 10));
    EXPECT_TRUE(ends_with(p.log->events(), Kind::play_paused)) << "frames while paused";

    // Outside the range: refused, and the playback goes on from where it was.
    EXPECT_EQ(SDKPlayerSeek(p.handle, start - 1), IPC_EC_RVAL);
    EXPECT_EQ(SDKPlayerSeek(p.handle, int64_t{end} + 1), IPC_EC_RVAL);
    EXPECT_EQ(SDKPlayerSeek(p.handle, INT64_MIN), IPC_EC_RVAL);
    const int32_t paused_at = times_of(p.log->events()).back();
    // The stream time of the first frame after a resume.
    const auto resumed_at = [&] {
        const std::size_t seen = p.log->size();
        EXPECT_EQ(SDKPlayerResume(p.handle), 0);
        EXPECT_TRUE(p.log->wait_for_since(seen, Kind::play_time));
        const std::vector<int32_t> times = times_of(p.log->events_since(seen));
        return times.empty() ? 0 : times.front();
    };
    EXPECT_EQ(resumed_at(), paused_at + 1);

    // Inside it, also while paused: the next frame shows the new time.
    for (const int32_t target : {start + 1800, start, end - 1}) {
        SCOPED_TRACE(target - start);
        const std::size_t pauses = p.log->count(Kind::play_paused);
        ASSERT_EQ(SDKPlayerPause(p.handle), 0);
        ASSERT_TRUE(p.log->wait_for(Kind::play_paused, pauses + 1));
        ASSERT_EQ(SDKPlayerSeek(p.handle, target), 0);
        EXPECT_EQ(resumed_at(), target);
    }
    // The last second of the range was played: the end follows.
    ASSERT_TRUE(p.log->wait_for(Kind::play_stop));
    EXPECT_EQ(p.log->events().back().value, QZPLAYER_PLAY_FINISHED);

    // Seeking to the end itself is inside the range, and finishes.
    const TestPlayer q = player();
    ASSERT_EQ(play(q, QZPLAYER_PLAYBACK_EVENT_TIMING, start, end), 0);
    ASSERT_EQ(SDKPlayerSeek(q.handle, end), 0);
    ASSERT_TRUE(q.log->wait_for(Kind::play_stop));
    EXPECT_EQ(q.log->events().back().value, QZPLAYER_PLAY_FINISHED);
    EXPECT_LE(q.log->count(Kind::data), 1u);
}

TEST_F(PlaybackTest, StopPlaybackEndsIt) {
    const TestPlayer p = player();
    ASSERT_EQ(play(p, QZPLAYER_PLAYBACK_EVENT_MOTION, kNoonMay2024, kNoonMay2024 + 3600), 0);
    ASSERT_TRUE(p.log->wait_for(Kind::data));
    EXPECT_EQ(SDKPlayerStopPreview(p.handle), IPC_EC_REJECTED) << "a playback is no preview";
    ASSERT_EQ(SDKPlayerStopPlayback(p.handle), 0);
    ASSERT_TRUE(p.log->wait_for(Kind::play_stop));
    EXPECT_EQ(p.log->events().back().value, QZPLAYER_PLAY_OK);
}

// Motion recordings cover hh:m0:00 to hh:m2:00 of every ten minutes, the same
// whatever range is asked for; the gaps are skipped.
TEST_F(PlaybackTest, MotionPlaysOnlyTheSegments) {
    ASSERT_EQ(QZSim_SetFrameRate(50), 0);
    ASSERT_EQ(QZSim_SetPlaybackSpeed(1500), 0); // 30 s of stream time a frame
    const int32_t noon = kNoonMay2024;
    struct Case {
        const char *label;
        int32_t start;
        int32_t end;
        std::vector<int32_t> times;
    } cases[] = {
        {"from inside a segment",
         noon + 60,
         noon + 1230,
         {noon + 60, noon + 90, noon + 600, noon + 630, noon + 660, noon + 690, noon + 1200}},
        {"from a gap", noon + 130, noon + 700, {noon + 600, noon + 630, noon + 660, noon + 690}},
        {"within one segment", noon + 610, noon + 650, {noon + 610, noon + 640}},
        {"no recording in the range", noon + 150, noon + 590, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const TestPlayer p = player();
        ASSERT_EQ(play(p, QZPLAYER_PLAYBACK_EVENT_MOTION, c.start, c.end), 0);
        ASSERT_TRUE(p.log->wait_for(Kind::play_stop));
        const std::vector<LoggedEvent> events = p.log->events();
        EXPECT_EQ(times_of(events), c.times);
        EXPECT_EQ(only(events, Kind::data).size(), c.times.size());
        EXPECT_EQ(events.front().kind, Kind::play_start);
        EXPECT_EQ(events.back().value, QZPLAYER_PLAY_FINISHED);
    }
    // A seek into a gap lands on the next segment.
    ASSERT_EQ(QZSim_SetPlaybackSpeed(1), 0);
    const TestPlayer p = player();
    ASSERT_EQ(play(p, QZPLAYER_PLAYBACK_EVENT_MOTION, noon, noon + 3600), 0);
    ASSERT_EQ(SDKPlayerPause(p.handle), 0);
    ASSERT_EQ(SDKPlayerSeek(p.handle, noon + 1500), 0);
    ASSERT_TRUE(p.log->wait_for(Kind::play_paused));
    const std::size_t seen = p.log->size();
    ASSERT_EQ(SDKPlayerResume(p.handle), 0);
    ASSERT_TRUE(p.log->wait_for_since(seen, Kind::play_time));
    EXPECT_EQ(times_of(p.log->events_since(seen)).front(), noon + 1800);
}

} // namespace
