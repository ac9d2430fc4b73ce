// What a player writes to disk: snapshots of the latest frame and Motion-JPEG
// recordings of the frames it delivers, and their failures.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../media/avi_reader.h"
#include "QZSim.h"
#include "media/jpeg.h"
#include "media/pattern.h"
#include "player_test_support.h"

using namespace orvane::sim::testing;

#ifdef _WIN32
// The Windows C runtime has these two functions under names with an underscore. Mapping them here
// lets run_command() be written once.
#define popen _popen
#define pclose _pclose
#else
#include <sys/stat.h>
#endif

namespace {

namespace fs = std::filesystem;
using Kind = LoggedEvent::Kind;

// The tests check their files through two views: the player's event log says what was delivered
// and reported, and the test's own folder shows what was left on disk.
class CaptureTest : public PlayerTest {
protected:
    // A playback that shows each second of stream time in one frame, paused
    // after its first frames, so that its latest frame stays put.
    TestPlayer paused_playback() {
        EXPECT_EQ(QZSim_SetPlaybackSpeed(10), 0);
        TestPlayer p = player();
        EXPECT_EQ(SDKPlayerStartPlayback(p.handle, dome, client_id(dome), 0, QZPLAYER_PLAYBACK_EVENT_TIMING,
                                         kNoonMay2024, kNoonMay2024 + 3600, nullptr),
                  0);
        // The waits keep the order sure: a latest frame exists before the pause, and the pause has
        // been reported before the player is handed out. A test may then take the last data event
        // as the frame a snapshot will write.
        EXPECT_TRUE(p.log->wait_for(Kind::data, 2));
        EXPECT_EQ(SDKPlayerPause(p.handle), 0);
        EXPECT_TRUE(p.log->wait_for(Kind::play_paused));
        return p;
    }

    // Folders are listed as well as files, at every depth. Comparing whole sets finds leftovers,
    // such as a temporary or half-written file, that a check for one expected name would miss.
    std::set<fs::path> files_made() const {
        std::set<fs::path> found;
        for (const auto &entry : fs::recursive_directory_iterator(file("")))
            found.insert(entry.path());
        return found;
    }
};

// The player takes and reports paths as UTF-8. path.string() would use the system's narrow
// encoding on Windows and could spoil the accented name used below. From C++20 on u8string()
// returns another string type, so this line would no longer compile.
std::string u8(const fs::path &path) { return path.u8string(); }

// A folder that refuses new files, or nullopt where the permission check is
// bypassed (as for root).
std::optional<fs::path> read_only_folder(const fs::path &folder) {
    fs::create_directories(folder);
    // Execute permission stays so that names in the folder can still be looked up; only creating
    // files is to fail.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    const fs::path probe = folder / "probe";
    // Trying to create a file is the reliable test, as the permission bits look the same to a user
    // who bypasses them. The temporary stream is closed before the removal, which Windows
    // requires.
    if (std::ofstream(probe).is_open()) {
        fs::remove(probe);
        return std::nullopt;
    }
    return folder;
}

// Whether a shell command succeeded, and what it wrote on both streams.
std::pair<bool, std::string> run_command(const std::string &command) {
    // popen() passes on standard output only. Errors go to the other stream, so without the
    // redirection a tool's complaints would be lost and a bad file would look good.
    std::FILE *pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return {false, ""};
    std::string output;
    char buffer[256];
    // Each call reads at most 255 characters, so a longer line arrives in pieces that are joined
    // here. Reading to the end before pclose() also keeps the tool from being cut off while it is
    // still writing.
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        output += buffer;
    return {pclose(pipe) == 0, output};
}

// What `tool arguments` prints on either stream; nullopt when the tool is not
// on PATH (each shell words that its own way, so it is asked for its version
// first).
std::optional<std::string> tool_output(const std::string &tool, const std::string &arguments) {
    // The callers skip their check on nullopt, so the tests also pass on a machine without the
    // tool. An empty string is different: the tool ran and had nothing to say.
    if (!run_command(tool + " -version").first)
        return std::nullopt;
    return run_command(tool + " " + arguments).second;
}

// Keeps a path with spaces together as one argument. Nothing is escaped, so the path itself must
// not contain a double quote.
std::string quoted(const fs::path &path) { return "\"" + path.string() + "\""; }

// What ffprobe says of a file's video stream: "nb_frames=N", "duration=S" lines.
std::optional<std::string> ffprobe(const fs::path &path) {
    // The options leave bare key=value lines without section headers, which the caller can search
    // for as plain text.
    return tool_output("ffprobe", "-v error -select_streams v:0 -show_entries stream=nb_frames,duration "
                                  "-of default=noprint_wrappers=1 " +
                                      quoted(path));
}

// What ffmpeg complains of while decoding every frame of a file: nothing
// for a good one (its exit status stays 0 for frames it refuses).
std::optional<std::string> ffmpeg_decode_errors(const fs::path &path) {
    // The null output decodes the frames and throws them away. With -nostdin, ffmpeg doesn't read
    // the test's input.
    return tool_output("ffmpeg", "-nostdin -v error -i " + quoted(path) + " -f null -");
}

TEST_F(CaptureTest, FramesShowThePatternWithTheStreamsText) {
    void *recorder = logged_in(kRecorder);
    struct Case {
        void *device;
        int32_t channel;
        std::vector<std::string> text;
    } cases[] = {
        {dome, 0, {"Test dome", "Channel 0", "VGA 640x480", "2024-05-01 12:00:00.000 UTC"}},
        {recorder, 2, {"Test recorder", "Channel 2", "VGA 640x480", "2024-05-01 12:00:00.000 UTC"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text[0]);
        const TestPlayer p = player();
        ASSERT_EQ(SDKPlayerStartPlayback(p.handle, c.device, client_id(c.device), c.channel,
                                         QZPLAYER_PLAYBACK_EVENT_TIMING, kNoonMay2024, kNoonMay2024 + 60, nullptr),
                  0);
        ASSERT_TRUE(p.log->wait_for(Kind::data));
        // The pattern takes milliseconds, and the widening comes before the multiplication because
        // about 1.7 billion seconds times 1000 doesn't fit in 32 bits.
        const std::vector<uint8_t> pixels =
            orvane::sim::media::render_test_pattern(640, 480, int64_t{kNoonMay2024} * 1000, c.text);
        // The first frame is compared byte for byte with one made here, which works because
        // drawing and encoding give the same bytes for the same input. Later frames carry a later
        // time in their text and would not match.
        EXPECT_EQ(only(p.log->events(), Kind::data).front().bytes,
                  orvane::sim::media::encode_jpeg(pixels.data(), pixels.size(), 640, 480));
    }
}

TEST_F(CaptureTest, SnapshotWritesTheLatestFrame) {
    const TestPlayer p = paused_playback();
    const std::vector<uint8_t> latest = only(p.log->events(), Kind::data).back().bytes;
    // The accented letter and the space check that the path survives as UTF-8 on its way to the
    // file system and back in the event.
    const fs::path path = file(u8"sn\u00e4p 1.jpg");
    ASSERT_EQ(SDKPlayerSnapshot(p.handle, u8(path).c_str()), 0);
    ASSERT_TRUE(p.log->wait_for(Kind::snapshot));
    const LoggedEvent done = p.log->events().back();
    EXPECT_EQ(done.value, QZPLAYER_SNAPSHOT_OK);
    EXPECT_EQ(done.path, u8(path));
    EXPECT_EQ(read_file(path), latest);
    const auto picture = orvane::sim::media::decode_jpeg(latest.data(), latest.size());
    EXPECT_EQ(picture.width, 640);
    EXPECT_EQ(picture.height, 480);
    // The snapshot must be the only entry in the folder, so no helper file may stay behind.
    EXPECT_EQ(files_made(), (std::set<fs::path>{path}));
}

TEST_F(CaptureTest, SnapshotFailures) {
    const TestPlayer p = paused_playback();
    std::vector<std::string> paths = {u8(file("missing") / "a.jpg"), u8(file("")), ""};
    if (const auto locked = read_only_folder(file("locked")))
        paths.push_back(u8(*locked / "a.jpg"));
    // Taken after the locked folder was made, because files_made() counts folders too. Taken
    // earlier, the comparison at the end would fail on that folder.
    const std::set<fs::path> before = files_made();
    std::size_t seen = 0;
    for (const std::string &path : paths) {
        SCOPED_TRACE(path);
        // The call itself succeeds even for a path that can't be written; the failure arrives
        // later in the event. Only a null path or a player without a stream is refused straight
        // away, as the end of this test shows.
        ASSERT_EQ(SDKPlayerSnapshot(p.handle, path.c_str()), 0);
        // The log keeps earlier events, so each round waits for one snapshot event more than the
        // last. Waiting for just one would be satisfied by the first failure.
        ASSERT_TRUE(p.log->wait_for(Kind::snapshot, ++seen));
        const LoggedEvent done = p.log->events().back();
        EXPECT_EQ(done.value, QZPLAYER_SNAPSHOT_FAIL);
        EXPECT_EQ(done.path, path);
    }
    EXPECT_EQ(files_made(), before);
    EXPECT_EQ(SDKPlayerSnapshot(p.handle, nullptr), IPC_EC_RVAL);
    const TestPlayer idle = player();
    EXPECT_EQ(SDKPlayerSnapshot(idle.handle, u8(file("idle.jpg")).c_str()), IPC_EC_REJECTED);
}

TEST_F(CaptureTest, RecordingHoldsTheDeliveredFrames) {
    constexpr int kRate = 25;
    ASSERT_EQ(QZSim_SetFrameRate(kRate), 0);
    const TestPlayer p = previewing();
    const fs::path path = file("recording.avi"); // a plain name, for the command line
    ASSERT_EQ(SDKPlayerStartRecord(p.handle, u8(path).c_str()), 0);
    EXPECT_EQ(SDKPlayerStartRecord(p.handle, u8(file("second.avi")).c_str()), IPC_EC_REJECTED);
    // A full second is recorded before the quality changes, so the file certainly begins with VGA
    // frames and has some that need no scaling.
    ASSERT_TRUE(p.log->wait_for(Kind::record_duration, 1));
    // Frames after a quality change go in at the recording's size.
    ASSERT_EQ(SDKPlayerChangeQuality(p.handle, QZPLAYER_PLAY_QUALITY_HD), 0);
    ASSERT_TRUE(p.log->wait_for(Kind::record_duration, 2));
    ASSERT_EQ(SDKPlayerStopRecord(p.handle), 0);
    // Refused as soon as the first stop has returned, without waiting for the record_stop event.
    EXPECT_EQ(SDKPlayerStopRecord(p.handle), IPC_EC_REJECTED);
    ASSERT_TRUE(p.log->wait_for(Kind::record_stop));

    const std::vector<LoggedEvent> events = p.log->events();
    const LoggedEvent stop = only(events, Kind::record_stop).front();
    EXPECT_EQ(stop.value, QZPLAYER_RECORD_OK);
    EXPECT_EQ(stop.path, u8(path));
    // The log has deliveries and recording events in one order, so the data events between start
    // and stop are exactly the frames the file should hold.
    const std::vector<LoggedEvent> recorded = between(events, Kind::record_start, Kind::record_stop);
    const std::vector<LoggedEvent> frames = only(recorded, Kind::data);
    // Two duration events at 25 frames a second stand for at least 50 frames.
    ASSERT_GE(frames.size(), 2u * kRate);
    // RecordDuration follows the frame that completes each second.
    std::size_t frame_count = 0;
    for (const LoggedEvent &event : recorded) {
        if (event.kind == Kind::data)
            ++frame_count;
        if (event.kind == Kind::record_duration) {
            // An event after the 25th frame must say 1 and one after the 50th must say 2. One that
            // came a frame early would find 24 and fail.
            EXPECT_EQ(frame_count % kRate, 0u);
            EXPECT_EQ(event.value, static_cast<int32_t>(frame_count / kRate));
        }
    }
    // The division drops an unfinished second: 60 frames give two events, not three.
    EXPECT_EQ(only(recorded, Kind::record_duration).size(), frames.size() / kRate);

    AviContents avi;
    ASSERT_TRUE(read_avi(read_file(path), avi));
    EXPECT_EQ(avi.width, 640u);
    EXPECT_EQ(avi.height, 480u);
    EXPECT_EQ(avi.rate, static_cast<uint32_t>(kRate));
    EXPECT_EQ(avi.scale, 1u);
    // The count in the file's header and the frames actually found are checked apart, since a
    // reader may rely on either.
    EXPECT_EQ(avi.header_frames, frames.size());
    ASSERT_EQ(avi.frames.size(), frames.size());
    std::size_t scaled = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const auto delivered = orvane::sim::media::jpeg_picture_size(frames[i].bytes.data(), frames[i].bytes.size());
        const auto stored = orvane::sim::media::jpeg_picture_size(avi.frames[i].data(), avi.frames[i].size());
        EXPECT_EQ(stored, (orvane::sim::media::PictureSize{640, 480}));
        // A frame that already has the recording's size must be stored unchanged, byte for byte.
        // One that was scaled is encoded anew, so only its size can be compared.
        if (delivered == stored) {
            EXPECT_EQ(avi.frames[i], frames[i].bytes);
        } else {
            ++scaled;
        }
    }
    EXPECT_GE(scaled, static_cast<std::size_t>(kRate)) << "the HD second";

    if (const auto errors = ffmpeg_decode_errors(path)) {
        EXPECT_EQ(*errors, "");
    }
    if (const auto probed = ffprobe(path)) {
        // ffprobe prints six decimals, so the text is built the same way: 60 frames at 25 a second
        // give duration=2.400000.
        std::ostringstream expected;
        expected << "duration=" << std::fixed;
        expected.precision(6);
        expected << static_cast<double>(frames.size()) / kRate;
        // The newline is part of the search, so that an expected count of 60 doesn't match a
        // reported 600.
        EXPECT_NE(probed->find("nb_frames=" + std::to_string(frames.size()) + "\n"), std::string::npos) << *probed;
        EXPECT_NE(probed->find(expected.str() + "\n"), std::string::npos) << *probed;
    }
}

// The quality changes after the start and before the first frame: the file
// takes the size of the frames it holds, not that of the start.
TEST_F(CaptureTest, ARecordingTakesTheSizeOfItsFirstFrame) {
    // While paused the player delivers nothing, so both quality changes surely happen before the
    // first recorded frame. A running preview would make that a race.
    const TestPlayer p = paused_playback();
    ASSERT_EQ(SDKPlayerChangeQuality(p.handle, QZPLAYER_PLAY_QUALITY_HD), 0);
    const fs::path path = recording(p, "switched.avi");
    ASSERT_EQ(SDKPlayerChangeQuality(p.handle, QZPLAYER_PLAY_QUALITY_VGA), 0);
    ASSERT_EQ(SDKPlayerResume(p.handle), 0);
    // One full second has to be recorded before the stop, or the recording would end as too short
    // and leave no file to read.
    ASSERT_TRUE(p.log->wait_for(Kind::record_duration));
    ASSERT_EQ(SDKPlayerStopRecord(p.handle), 0);
    ASSERT_TRUE(p.log->wait_for(Kind::record_stop));
    EXPECT_EQ(only(p.log->events(), Kind::record_stop).front().value, QZPLAYER_RECORD_OK);

    const std::vector<LoggedEvent> frames =
        only(between(p.log->events(), Kind::record_start, Kind::record_stop), Kind::data);
    AviContents avi;
    ASSERT_TRUE(read_avi(read_file(path), avi));
    EXPECT_EQ(avi.width, 640u);
    EXPECT_EQ(avi.height, 480u);
    ASSERT_EQ(avi.frames.size(), frames.size());
    // Equal bytes show that no frame was scaled. Had the file taken the HD size from its start,
    // each VGA frame would have been encoded anew.
    for (std::size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(avi.frames[i], frames[i].bytes) << "frame " << i;
    if (const auto errors = ffmpeg_decode_errors(path)) {
        EXPECT_EQ(*errors, "");
    }
}

TEST_F(CaptureTest, RecordingFailures) {
    ASSERT_EQ(QZSim_SetFrameRate(25), 0);
    const fs::path kept = file("kept.avi");
    struct Case {
        const char *label;
        std::string path;
        bool ends_by_itself; // else it is stopped, from a paused playback that records no frame
        int32_t code;
        bool started;   // RecordStart came
        bool file_left; // a valid recording stays
    } cases[] = {
        {"too short", u8(file("short.avi")), false, QZPLAYER_RECORD_TOO_SHORT, true, false},
        {"missing folder", u8(file("missing") / "a.avi"), false, QZPLAYER_RECORD_IO_ERROR, false, false},
        {"a folder", u8(file("")), false, QZPLAYER_RECORD_IO_ERROR, false, false},
        {"size limit reached", u8(kept), true, QZPLAYER_RECORD_END_WITH_FULL_DISK, true, true},
    };
    // The limit holds for all the cases, but only the last one records frames and can reach it;
    // the others end before they have written any.
    ASSERT_EQ(QZSim_SetRecordingLimitBytes(400000), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const TestPlayer p = c.ends_by_itself ? previewing() : paused_playback();
        ASSERT_EQ(SDKPlayerStartRecord(p.handle, c.path.c_str()), 0);
        // A recording that can't be opened reports its stop without a start. Waiting for either
        // event lets the opening finish first, so the stop request below can't overtake it and
        // change the outcome.
        ASSERT_TRUE(p.log->wait_until([](const std::vector<LoggedEvent> &events) {
            return !only(events, Kind::record_start).empty() || !only(events, Kind::record_stop).empty();
        }));
        if (!c.ends_by_itself)
            SDKPlayerStopRecord(p.handle); // refused when the recording has ended
        ASSERT_TRUE(p.log->wait_for(Kind::record_stop));
        const std::vector<LoggedEvent> events = p.log->events();
        EXPECT_EQ(only(events, Kind::record_stop).size(), 1u);
        EXPECT_EQ(only(events, Kind::record_stop).front().value, c.code);
        EXPECT_EQ(only(events, Kind::record_start).size(), c.started ? 1u : 0u);
        // Reaching the limit still leaves a readable file with every frame delivered up to then,
        // so the recording is properly closed and not just cut off.
        if (c.file_left) {
            AviContents avi;
            ASSERT_TRUE(read_avi(read_file(c.path), avi));
            EXPECT_EQ(avi.frames.size(),
                      only(between(events, Kind::record_start, Kind::record_stop), Kind::data).size());
            EXPECT_GT(avi.frames.size(), 0u);
        }
        EXPECT_EQ(SDKPlayerStopRecord(p.handle), IPC_EC_REJECTED);
        ASSERT_EQ(delete_player(p), 0);
    }
    // Only the recording that reached its limit stays. The one that was too short is removed
    // again, and failed openings leave nothing behind.
    EXPECT_EQ(files_made(), (std::set<fs::path>{kept}));
}

// A pipe or a device is no file: a capture refuses it, at once, and leaves
// it as it was. Opening a pipe without a reader for writing would wait for
// one for good, holding a worker, SDKDeletePlayer and a synchronous stop.
TEST_F(CaptureTest, CapturesWriteOnlyRegularFiles) {
    std::vector<fs::path> targets;
#ifndef _WIN32
    const fs::path pipe = file("pipe");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    targets.push_back(pipe);
    // Not every Unix-like system has both devices, so a missing one is passed over. Both can be
    // opened for writing, which means the refusal has to come from the kind of file and not from a
    // failed open.
    for (const char *device : {"/dev/null", "/dev/full"}) {
        if (fs::exists(device))
            targets.push_back(device);
    }
#else
    targets.push_back("NUL");
#endif
    for (const fs::path &target : targets) {
        SCOPED_TRACE(u8(target));
        const TestPlayer p = previewing();
        ASSERT_EQ(SDKPlayerSnapshot(p.handle, u8(target).c_str()), 0);
        ASSERT_TRUE(p.log->wait_for(Kind::snapshot));
        EXPECT_EQ(only(p.log->events(), Kind::snapshot).front().value, QZPLAYER_SNAPSHOT_FAIL);
        ASSERT_EQ(SDKPlayerStartRecord(p.handle, u8(target).c_str()), 0);
        ASSERT_TRUE(p.log->wait_for(Kind::record_stop));
        EXPECT_EQ(p.log->count(Kind::record_start), 0u);
        EXPECT_EQ(only(p.log->events(), Kind::record_stop).front().value, QZPLAYER_RECORD_IO_ERROR);
        // Deleting the player is a check as well: it could not return if a capture were still
        // waiting on the target.
        EXPECT_EQ(delete_player(p), 0);
#ifndef _WIN32
        EXPECT_TRUE(fs::exists(target)); // left as it was (NUL is a device name, no file to ask about)
#endif
    }
#ifndef _WIN32
    // Existence alone would not be enough, because a regular file put in the pipe's place would
    // pass that check.
    EXPECT_TRUE(fs::is_fifo(pipe));
#endif
}

TEST_F(CaptureTest, RecordingRefusals) {
    const TestPlayer idle = player();
    EXPECT_EQ(SDKPlayerStartRecord(idle.handle, u8(file("idle.avi")).c_str()), IPC_EC_REJECTED);
    EXPECT_EQ(SDKPlayerStopRecord(idle.handle), IPC_EC_REJECTED);
    const TestPlayer p = previewing();
    EXPECT_EQ(SDKPlayerStartRecord(p.handle, nullptr), IPC_EC_RVAL);
    // Shows that the refused null path did not leave a recording half started.
    EXPECT_EQ(SDKPlayerStopRecord(p.handle), IPC_EC_REJECTED);
    // A refused call reports through its return value only, so a player that never streamed has an
    // empty log.
    EXPECT_TRUE(idle.log->events().empty());
    EXPECT_TRUE(files_made().empty());
}

// However a stream ends, a recording under way ends first.
TEST_F(CaptureTest, AStreamEndingEndsItsRecording) {
    ASSERT_EQ(QZSim_SetFrameRate(50), 0);
    ASSERT_EQ(QZSim_SetPlaybackSpeed(25), 0);
    // Each case starts a stream and ends it in its own way, with the code expected from the
    // stream's end. The offline case comes last because nothing in the loop brings the dome back.
    struct Case {
        const char *label;
        // An ASSERT inside these lambdas leaves only the lambda, not the test, so the waits in the
        // loop are what catch a stream that failed to start or end.
        std::function<void(const TestPlayer &)> start;
        std::function<void(const TestPlayer &)> end;
        int32_t code;
    } cases[] = {
        {"stopped", [&](const TestPlayer &p) { ASSERT_EQ(SDKPlayerStartPreview(p.handle, dome, 0, 0, nullptr), 0); },
         [](const TestPlayer &p) { ASSERT_EQ(SDKPlayerStopPreview(p.handle), 0); }, QZPLAYER_PLAY_OK},
        {"finished",
         [&](const TestPlayer &p) {
             ASSERT_EQ(SDKPlayerStartPlayback(p.handle, dome, client_id(dome), 0, QZPLAYER_PLAYBACK_EVENT_TIMING,
                                              kNoonMay2024, kNoonMay2024 + 2, nullptr),
                       0);
             // Two seconds of stream last only 80 milliseconds at speed 25. The pause keeps the
             // playback from finishing before its recording has begun; resuming it is then what
             // ends the stream.
             ASSERT_EQ(SDKPlayerPause(p.handle), 0);
         },
         [](const TestPlayer &p) { ASSERT_EQ(SDKPlayerResume(p.handle), 0); }, QZPLAYER_PLAY_FINISHED},
        {"camera offline",
         [&](const TestPlayer &p) { ASSERT_EQ(SDKPlayerStartPreview(p.handle, dome, 0, 0, nullptr), 0); },
         [](const TestPlayer &) { ASSERT_EQ(QZSim_SetDeviceOnline(kDome.address, kDome.port, 0), 0); },
         QZPLAYER_PLAY_DEVICE_OFFLINE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const TestPlayer p = player();
        c.start(p);
        ASSERT_TRUE(p.log->wait_for(Kind::play_start));
        recording(p, std::string(c.label) + ".avi");
        c.end(p);
        ASSERT_TRUE(p.log->wait_for(Kind::play_stop));
        const std::vector<LoggedEvent> events = p.log->events();
        // Guards the access to the last event but one, which would otherwise read before the start
        // of the list.
        ASSERT_GE(events.size(), 2u);
        // The recording's end must come directly before the stream's, with no frame or other event
        // in between.
        EXPECT_EQ(events[events.size() - 2].kind, Kind::record_stop);
        EXPECT_EQ(events.back().value, c.code);
        // How much was recorded depends on timing, so a recording too short to keep is as good an
        // ending as a complete one. An input or output error is not.
        const int32_t recorded = events[events.size() - 2].value;
        EXPECT_TRUE(recorded == QZPLAYER_RECORD_OK || recorded == QZPLAYER_RECORD_TOO_SHORT) << recorded;
        EXPECT_EQ(SDKPlayerStopRecord(p.handle), IPC_EC_REJECTED);
    }
}

} // namespace
