/*
 * Checks the AVI writer by recording frames and reading the result back with read_avi, which
 * rejects a broken chunk tree or a wrong index. Tests of paths, permissions and size limits write
 * real files in a temporary folder, while tests of a full disk mostly write to an in-memory disk
 * whose capacity they set to the byte. Limits and capacities are worked out from the header size
 * and the chunk size, so a change to the file layout must be carried over to those helpers. The
 * last test has ffprobe judge the files independently and is skipped where that tool is not
 * installed.
 */
#include "avi.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "avi_reader.h"
#include "jpeg.h"
#include "pattern.h"

namespace {

namespace fs = std::filesystem;
using orvane::sim::media::AviOutput;
using orvane::sim::media::AviStatus;
using orvane::sim::media::AviVideoFormat;
using orvane::sim::media::AviWriter;

// The order is width, height, then the numerator and denominator of the frame rate.
constexpr AviVideoFormat kVga25 = {640, 480, 25, 1};
// Tested against the flags in avih. The index entries use the same value for key frames, but in
// another field.
constexpr uint32_t kHasIndexFlag = 0x10;
// Everything before the first frame: 12 bytes of RIFF header, three list headers of 12, avih and
// strh with 64 each and strf with 48, chunk headers included.
constexpr uint64_t kHeadersSize = 224;

// The writer looks at nothing but the start marker, so structure tests use
// frames of exactly the sizes they need (odd ones get a pad byte).
std::vector<uint8_t> fake_jpeg(size_t size, uint8_t fill = 0x42) {
    std::vector<uint8_t> frame(size, fill);
    // The size must be at least 2, as the marker is written without a check.
    frame[0] = 0xFF;
    frame[1] = 0xD8;
    return frame;
}

// An 8-byte chunk header, the payload and a pad byte after odd sizes: 1000 gives 1008, and 1001
// gives 1010.
uint64_t chunk_size(size_t frame_size) { return 8 + frame_size + (frame_size & 1); }

// A file that cannot be opened comes back as an empty vector.
std::vector<uint8_t> read_file(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An AVI file in a folder of its own, removed after the test.
class AviFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The random number keeps repeated or parallel runs of one test out of each other's
        // folders.
        folder_ = fs::temp_directory_path() / ("media_avi_" + test + "_" + std::to_string(std::random_device{}()));
        fs::create_directories(folder_);
    }
    void TearDown() override {
        std::error_code ignored;
        // ReadOnlyFolderFailsToOpen takes away the write permission, and without it the folder's
        // entries could not be deleted. The error code overloads keep a failed cleanup from
        // throwing.
        fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(folder_, ignored);
    }
    fs::path path(const std::string &name) const { return folder_ / name; }

    fs::path folder_;
};

TEST_F(AviFileTest, RecordingHasMatchingHeadersIndexAndFrames) {
    struct Case {
        const char *what;
        std::vector<size_t> frame_sizes;
        bool closed_explicitly;
    };
    // With no frames the index is still expected, holding zero entries. Odd sizes need a pad byte,
    // which must show up neither in the sizes nor in the frames read back.
    for (const Case &c : {Case{"no frames", {}, true}, Case{"one odd frame", {101}, true},
                          Case{"odd and even frames", {100, 101, 2, 3, 5000}, true},
                          // A recording dropped on an error path must still be complete.
                          Case{"closed by the destructor", {100, 101, 7}, false}}) {
        SCOPED_TRACE(c.what);
        const fs::path file = path("recording.avi");
        std::vector<std::vector<uint8_t>> frames;
        {
            // The inner scope destroys the writer before the file is read. In the last case
            // nothing else closes the recording.
            AviWriter writer;
            ASSERT_EQ(writer.open(file, kVga25), AviStatus::Ok);
            for (size_t i = 0; i < c.frame_sizes.size(); ++i) {
                frames.push_back(fake_jpeg(c.frame_sizes[i], static_cast<uint8_t>(i)));
                ASSERT_EQ(writer.append_frame(frames.back()), AviStatus::Ok);
            }
            EXPECT_EQ(writer.frame_count(), frames.size());
            if (c.closed_explicitly) {
                EXPECT_EQ(writer.close(), AviStatus::Ok);
                EXPECT_FALSE(writer.is_open());
            }
        }
        AviContents avi;
        ASSERT_TRUE(read_avi(read_file(file), avi));
        EXPECT_TRUE(avi.indexed);
        EXPECT_EQ(avi.header_flags & kHasIndexFlag, kHasIndexFlag);
        EXPECT_EQ(avi.header_frames, frames.size());
        EXPECT_EQ(avi.stream_frames, frames.size());
        EXPECT_EQ(avi.width, 640u);
        EXPECT_EQ(avi.height, 480u);
        EXPECT_EQ(avi.rate, 25u);
        EXPECT_EQ(avi.scale, 1u);
        EXPECT_EQ(avi.compression, 0x47504A4Du); // "MJPG"
        EXPECT_EQ(avi.frames, frames);
    }
}

// The headers' picture size may change until the first frame is in; frames
// themselves are stored as given.
TEST_F(AviFileTest, PictureSizeIsSetUntilTheFirstFrame) {
    const auto pixels = orvane::sim::media::render_test_pattern(1280, 720, 0, {"HD"});
    const auto hd_frame = orvane::sim::media::encode_jpeg(pixels.data(), pixels.size(), 1280, 720);
    AviWriter writer;
    EXPECT_EQ(writer.set_picture_size(1280, 720), AviStatus::NotOpen);
    ASSERT_EQ(writer.open(path("switched.avi"), kVga25), AviStatus::Ok);
    EXPECT_EQ(writer.set_picture_size(0, 720), AviStatus::InvalidArgument);
    ASSERT_EQ(writer.set_picture_size(1280, 720), AviStatus::Ok);
    ASSERT_EQ(writer.append_frame(hd_frame), AviStatus::Ok);
    // The refused call must leave the headers alone, which is why 1280x720 is still expected
    // below.
    EXPECT_EQ(writer.set_picture_size(640, 480), AviStatus::InvalidArgument);
    // These 64 bytes hold no picture size at all, and the writer still takes them as a frame.
    ASSERT_EQ(writer.append_frame(fake_jpeg(64)), AviStatus::Ok);
    ASSERT_EQ(writer.close(), AviStatus::Ok);
    AviContents avi;
    ASSERT_TRUE(read_avi(read_file(path("switched.avi")), avi));
    EXPECT_EQ(avi.width, 1280u);
    EXPECT_EQ(avi.height, 720u);
    ASSERT_EQ(avi.frames.size(), 2u);
    EXPECT_EQ(avi.frames[0], hd_frame);
}

TEST_F(AviFileTest, UnwritablePathsFailToOpen) {
    // The temporary stream is closed at the end of this statement, so a regular file exists where
    // the third target needs a folder.
    std::ofstream(path("plain_file")).put('x');
    // Three ways to fail: the parent folder is missing, the target is itself a folder, and the
    // parent is a regular file.
    for (const fs::path &target : {path("missing_folder") / "a.avi", folder_, path("plain_file") / "a.avi"}) {
        SCOPED_TRACE(target.string());
        AviWriter writer;
        EXPECT_EQ(writer.open(target, kVga25), AviStatus::OpenFailed);
        EXPECT_FALSE(writer.is_open());
        EXPECT_EQ(writer.append_frame(fake_jpeg(10)), AviStatus::NotOpen);
        EXPECT_EQ(writer.close(), AviStatus::NotOpen);
    }
    // Opening must not create missing parent folders on the way.
    EXPECT_FALSE(fs::exists(path("missing_folder")));
}

TEST_F(AviFileTest, ReadOnlyFolderFailsToOpen) {
    fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
    // Trying to create a file is the dependable check, because an administrator can write here
    // whatever the permission bits say.
    if (std::ofstream(path("probe"))) {
        GTEST_SKIP() << "this user may write into read-only folders (an administrator)";
    }
    AviWriter writer;
    EXPECT_EQ(writer.open(path("a.avi"), kVga25), AviStatus::OpenFailed);
}

TEST_F(AviFileTest, RejectsBadFormatsAndFrames) {
    // Each format has one bad value. 70000 is more than the 16 bits a JPEG has for a side can
    // express.
    for (const AviVideoFormat &format :
         {AviVideoFormat{0, 480, 25, 1}, AviVideoFormat{640, 70000, 25, 1}, AviVideoFormat{640, -1, 25, 1},
          AviVideoFormat{640, 480, 0, 1}, AviVideoFormat{640, 480, 25, 0}}) {
        AviWriter writer;
        EXPECT_EQ(writer.open(path("bad.avi"), format), AviStatus::InvalidArgument);
    }
    EXPECT_FALSE(fs::exists(path("bad.avi"))) << "a refused format must not create the file";

    AviWriter writer;
    ASSERT_EQ(writer.open(path("frames.avi"), kVga25), AviStatus::Ok);
    // The second open is refused while the first recording goes on, as the calls below show by
    // still getting answers from an open writer.
    EXPECT_EQ(writer.open(path("other.avi"), kVga25), AviStatus::AlreadyOpen);
    const std::vector<uint8_t> png_like = {0x89, 'P', 'N', 'G'};
    EXPECT_EQ(writer.append_frame(nullptr, 10), AviStatus::InvalidArgument);
    // The bytes begin correctly, but a length of 1 cuts the two-byte start marker in half.
    EXPECT_EQ(writer.append_frame(fake_jpeg(2).data(), 1), AviStatus::InvalidArgument);
    EXPECT_EQ(writer.append_frame(png_like), AviStatus::InvalidArgument);
    // Refused frames are not counted and do not end the recording, so closing it still succeeds.
    EXPECT_EQ(writer.frame_count(), 0u);
    EXPECT_EQ(writer.close(), AviStatus::Ok);
}

TEST_F(AviFileTest, StopsBeforeTheSizeLimitAndKeepsAValidFile) {
    // Room for exactly three 1000-byte frames with their index entries.
    const uint64_t limit = kHeadersSize + 3 * chunk_size(1000) + 8 + 3 * 16;
    const fs::path file = path("limited.avi");
    // The limit comes to 224 + 3 * 1008 + 8 + 48 = 3304 bytes. The last two terms are the index:
    // its chunk header and three entries of 16 bytes.
    AviWriter writer(limit);
    ASSERT_EQ(writer.open(file, kVga25), AviStatus::Ok);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(writer.append_frame(fake_jpeg(1000)), AviStatus::Ok);
    }
    // The writer has to reserve room for the index with each frame. Counting frames alone, it
    // would find the file full only when closing.
    EXPECT_EQ(writer.append_frame(fake_jpeg(1000)), AviStatus::FileFull);
    EXPECT_EQ(writer.append_frame(fake_jpeg(2)), AviStatus::FileFull); // even the index entry no longer fits
    EXPECT_EQ(writer.close(), AviStatus::Ok);
    // An exact match shows that the refused frames left nothing behind and that kHeadersSize
    // agrees with the writer.
    EXPECT_EQ(fs::file_size(file), limit);
    AviContents avi;
    ASSERT_TRUE(read_avi(read_file(file), avi));
    EXPECT_EQ(avi.header_frames, 3u);
    EXPECT_EQ(avi.frames.size(), 3u);
}

// What the writer relies on after a failed write: seeking back, writing
// over, and cutting off what the failure left at the end.
TEST_F(AviFileTest, FileOutputOverwritesAndDropsWhatLiesPastTheEnd) {
    std::unique_ptr<AviOutput> output = orvane::sim::media::open_avi_file(path("output.bin"));
    ASSERT_NE(output, nullptr);
    const std::vector<uint8_t> filler(100, 7);
    const uint8_t marker = 9;
    ASSERT_EQ(output->write(filler.data(), filler.size()), AviStatus::Ok);
    ASSERT_EQ(output->seek(10), AviStatus::Ok);
    ASSERT_EQ(output->write(&marker, 1), AviStatus::Ok);
    // The position is 11 at this point, so the final size has to come from the argument and not
    // from where the last write ended.
    ASSERT_EQ(output->finish(50), AviStatus::Ok);
    std::vector<uint8_t> expected(50, 7);
    expected[10] = marker;
    // The output object is still alive here, so finish itself must have brought the bytes into the
    // file.
    EXPECT_EQ(read_file(path("output.bin")), expected);
}

TEST(AviDevice, FullDeviceIsReportedAsDiskFull) {
    // This Linux device can be opened but fails each write for lack of space. The error therefore
    // shows only if open really pushes the headers out instead of leaving them in a buffer.
    if (!fs::exists("/dev/full")) {
        GTEST_SKIP() << "no device that is always full here";
    }
    AviWriter writer;
    EXPECT_EQ(writer.open("/dev/full", kVga25), AviStatus::DiskFull);
    EXPECT_FALSE(writer.is_open());
}

// A disk that holds `capacity` bytes; writes past it store what fits and
// fail. Overwriting bytes already on it always works, as on a real disk.
struct FakeDisk {
    std::vector<uint8_t> bytes;
    // May be changed between writes, as a test does to free up space in the middle of a recording.
    uint64_t capacity = 0;
    // Lets a test see that the writer finished its output even when close reports an error.
    bool finished = false;
};

// The writer owns this output, while the disk stays with the test and is only referenced. Declare
// the disk before the writer, so that it outlives a writer that closes in its destructor.
class FakeDiskOutput final : public AviOutput {
public:
    explicit FakeDiskOutput(FakeDisk &disk) : disk_(disk) {}

    AviStatus write(const void *data, size_t size) override {
        // The comparison keeps the unsigned subtraction from wrapping when the position is past
        // the capacity. With capacity 2740 and position 2248, a 1000-byte write stores 492 bytes
        // and returns DiskFull.
        const uint64_t fitting = std::min<uint64_t>(size, disk_.capacity > position_ ? disk_.capacity - position_ : 0);
        const auto *from = static_cast<const uint8_t *>(data);
        // Only ever grows the disk, because writing over the headers after a seek must not cut off
        // the frames behind them.
        if (disk_.bytes.size() < position_ + fitting) {
            disk_.bytes.resize(position_ + fitting);
        }
        std::copy(from, from + fitting, disk_.bytes.begin() + static_cast<std::ptrdiff_t>(position_));
        position_ += fitting;
        return fitting == size ? AviStatus::Ok : AviStatus::DiskFull;
    }
    AviStatus seek(uint64_t offset) override {
        position_ = offset;
        return AviStatus::Ok;
    }
    AviStatus finish(uint64_t final_size) override {
        // The minimum makes this a pure cut: a final size beyond the stored bytes adds no zeros.
        disk_.bytes.resize(std::min<uint64_t>(disk_.bytes.size(), final_size));
        disk_.finished = true;
        return AviStatus::Ok;
    }

private:
    FakeDisk &disk_;
    uint64_t position_ = 0;
};

TEST(AviDiskFull, ReportsTheFailingCallAndKeepsTheFramesSoFar) {
    const uint64_t two_frames = kHeadersSize + 2 * chunk_size(1000);
    struct Case {
        const char *what;
        uint64_t capacity;
        AviStatus close_status;
        bool indexed; // the index fits into what the failed frame had taken
    };
    // Two frames end at byte 2240. Their index takes 8 + 2 * 16 = 40 bytes, which fits into the
    // 500 spare bytes once the broken third frame is given up. With no spare byte it cannot be
    // written and close says so, yet the header counts can still be updated, since that overwrites
    // bytes already on the disk.
    for (const Case &c : {Case{"half a frame more", two_frames + 500, AviStatus::Ok, true},
                          Case{"not a byte more", two_frames, AviStatus::DiskFull, false}}) {
        SCOPED_TRACE(c.what);
        FakeDisk disk;
        disk.capacity = c.capacity;
        AviWriter writer;
        ASSERT_EQ(writer.open(std::make_unique<FakeDiskOutput>(disk), kVga25), AviStatus::Ok);
        ASSERT_EQ(writer.append_frame(fake_jpeg(1000, 1)), AviStatus::Ok);
        ASSERT_EQ(writer.append_frame(fake_jpeg(1000, 2)), AviStatus::Ok);
        EXPECT_EQ(writer.append_frame(fake_jpeg(1000, 3)), AviStatus::DiskFull);
        EXPECT_EQ(writer.frame_count(), 2u);
        EXPECT_EQ(writer.close(), c.close_status);
        EXPECT_TRUE(disk.finished);
        AviContents avi;
        // The walk covers all the bytes on the disk, so remains of the third frame would not pass
        // as part of a proper file.
        ASSERT_TRUE(read_avi(disk.bytes, avi));
        EXPECT_EQ(avi.indexed, c.indexed);
        EXPECT_EQ(avi.header_flags & kHasIndexFlag, c.indexed ? kHasIndexFlag : 0u);
        EXPECT_EQ(avi.header_frames, 2u);
        EXPECT_EQ(avi.frames, (std::vector<std::vector<uint8_t>>{fake_jpeg(1000, 1), fake_jpeg(1000, 2)}));
    }
}

TEST(AviDiskFull, RecordingGoesOnOnceThereIsRoomAgain) {
    FakeDisk disk;
    // That is 224 + 1010 + 300 = 1534 bytes, so the second frame breaks off after 300 of its 1010.
    disk.capacity = kHeadersSize + chunk_size(1001) + 300;
    AviWriter writer;
    ASSERT_EQ(writer.open(std::make_unique<FakeDiskOutput>(disk), kVga25), AviStatus::Ok);
    ASSERT_EQ(writer.append_frame(fake_jpeg(1001, 1)), AviStatus::Ok);
    ASSERT_EQ(writer.append_frame(fake_jpeg(1001, 2)), AviStatus::DiskFull);
    disk.capacity = 1 << 20;
    // This frame has to start where the failed one did. If it were appended after the 300 leftover
    // bytes, the chunk tree would be broken.
    ASSERT_EQ(writer.append_frame(fake_jpeg(999, 3)), AviStatus::Ok);
    ASSERT_EQ(writer.close(), AviStatus::Ok);
    AviContents avi;
    ASSERT_TRUE(read_avi(disk.bytes, avi));
    EXPECT_EQ(avi.frames, (std::vector<std::vector<uint8_t>>{fake_jpeg(1001, 1), fake_jpeg(999, 3)}));
}

TEST(AviDiskFull, HeadersThatDoNotFitFailTheOpen) {
    FakeDisk disk;
    // Less than the 224 bytes of headers, so the failure comes before any frame.
    disk.capacity = 100;
    AviWriter writer;
    EXPECT_EQ(writer.open(std::make_unique<FakeDiskOutput>(disk), kVga25), AviStatus::DiskFull);
    EXPECT_FALSE(writer.is_open());
}

// What ffprobe says about a file, as key=value pairs.
std::map<std::string, std::string> probe(const fs::path &file, const fs::path &report) {
    // With -count_frames ffprobe reads the stream through and counts what it finds, so
    // nb_read_frames does not depend on the count in the headers. The paths are quoted because
    // they may contain spaces.
    const std::string command = "ffprobe -v error -count_frames -select_streams v:0"
                                " -show_entries stream=nb_read_frames,codec_name,width,height,r_frame_rate"
                                " -show_entries format=duration -of default=noprint_wrappers=1 \"" +
                                file.string() + "\" > \"" + report.string() + "\"";
    std::map<std::string, std::string> values;
    // An empty map makes the caller's comparisons fail, so an error from ffprobe does not go
    // unnoticed.
    if (std::system(command.c_str()) != 0) {
        return values;
    }
    std::ifstream in(report);
    for (std::string line; std::getline(in, line);) {
        const size_t equals = line.find('=');
        if (equals != std::string::npos) {
            values[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return values;
}

TEST_F(AviFileTest, FfprobeReadsEveryFrameAtTheRightRate) {
    const std::string version_check = "ffprobe -version > \"" + path("version.txt").string() + "\" 2>&1";
    if (std::system(version_check.c_str()) != 0) {
        GTEST_SKIP() << "ffprobe is not installed";
    }
    struct Case {
        uint32_t numerator;
        uint32_t denominator;
        int frames;
        const char *rate_text;
    };
    // The second rate is not a whole number, so it comes back right only if numerator and
    // denominator are both stored.
    for (const Case &c : {Case{25, 1, 12, "25/1"}, Case{30000, 1001, 10, "30000/1001"}}) {
        SCOPED_TRACE(c.rate_text);
        const fs::path file = path("probed.avi");
        AviWriter writer;
        ASSERT_EQ(writer.open(file, {640, 480, c.numerator, c.denominator}), AviStatus::Ok);
        for (int i = 0; i < c.frames; ++i) {
            // Multiplies before dividing, so rounding does not add up over the frames: frame 9 at
            // 30000/1001 is at 300 ms, where nine steps of 33 ms would give 297.
            const int64_t time_ms = int64_t{i} * 1000 * c.denominator / c.numerator;
            const auto pixels = orvane::sim::media::render_test_pattern(640, 480, time_ms, {"Front door", "VGA"});
            ASSERT_EQ(writer.append_frame(orvane::sim::media::encode_jpeg(pixels.data(), pixels.size(), 640, 480)),
                      AviStatus::Ok);
        }
        ASSERT_EQ(writer.close(), AviStatus::Ok);

        // Not const, because operator[] inserts an empty string for a key that ffprobe did not
        // report, and the comparison then fails.
        auto values = probe(file, path("probe.txt"));
        EXPECT_EQ(values["codec_name"], "mjpeg");
        EXPECT_EQ(values["width"], "640");
        EXPECT_EQ(values["height"], "480");
        EXPECT_EQ(values["r_frame_rate"], c.rate_text);
        EXPECT_EQ(values["nb_read_frames"], std::to_string(c.frames));
        // Gives 0.48 s for the first case and about 0.334 s for the second. The tolerance of 2 ms
        // is far below one frame's length, so a single missing frame would show.
        const double expected_duration = static_cast<double>(c.frames) * c.denominator / c.numerator;
        EXPECT_NEAR(std::atof(values["duration"].c_str()), expected_duration, 0.002) << values["duration"];
    }
}

} // namespace
