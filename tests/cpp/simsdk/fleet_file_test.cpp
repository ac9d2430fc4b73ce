// The fleet file: which one is read, when, and what a missing or wrong one
// does (a start that fails with one line on standard error, never showing a
// password).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "QZSim.h"
#include "core/devices/fleet_file.h"
#include "core/devices/fleet_json.h"
#include "core/runtime/platform.h"
#include "sim_test_support.h"

using namespace orvane::sim::testing;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Puts small fleet files on disk, points QZSIM_FLEET at them and starts the app through the SDK,
// then checks the return code and what appears on standard error. The table tests either change a
// good JSON document or supply raw text. For a bad file, use_file() puts the case in place,
// failed_start() runs the start and returns its message, and expect_reported() checks that
// message. The app must be stopped between cases, because a start while it runs reads no file. The
// last test skips the SDK and hands the shipped file straight to the parser.
constexpr char kPassword[] = "pw-must-not-show";

// Builds a complete IPC entry with motors, PTZ and all three axes, so a case can break one rule by
// editing or erasing one field. Port 80 and user "tester" are also what the session test connects
// and logs in with.
json a_camera(const char *address) {
    json camera = json::parse(R"({
        "port": 80, "user": "tester", "type": "ipc",
        "alias": "a", "model": "m", "software_version": "s", "hardware_version": "h", "video_port": 554,
        "capabilities": {"motor": true, "ptz": true, "calibrate": false, "lens_mask": false, "manual_alarm": false},
        "axes": {"pan": {"min": -10, "max": 10, "speed": 5}, "tilt": {"min": -10, "max": 10, "speed": 5},
                 "zoom": {"min": 1, "max": 4, "speed": 1}}
    })");
    camera["address"] = address;
    camera["password"] = kPassword;
    return camera;
}

// The recorder itself has no motors and so no axes. Channel 0 has motors but no PTZ, hence pan and
// tilt without zoom; channel 1 has no motors and no axes. The password is written out in the
// literal and has to stay equal to kPassword, or the leak check would not cover this entry.
json a_recorder() {
    return json::parse(R"({
        "address": "nvr.example.test", "port": 8000, "user": "tester", "password": "pw-must-not-show",
        "type": "nvr", "alias": "r", "model": "m", "software_version": "s", "hardware_version": "h",
        "video_port": 8554,
        "capabilities": {"motor": false, "ptz": false, "calibrate": false, "lens_mask": false, "manual_alarm": true},
        "channels": [
            {"capabilities": {"motor": true, "ptz": false, "calibrate": false, "lens_mask": false, "manual_alarm": false},
             "axes": {"pan": {"min": 0, "max": 90, "speed": 5}, "tilt": {"min": 0, "max": 30, "speed": 5}}},
            {"capabilities": {"motor": false, "ptz": false, "calibrate": false, "lens_mask": true, "manual_alarm": false}}
        ]
    })");
}

// A file each wrong case changes in one place.
json a_good_file() { return json{{"devices", {a_camera("192.0.2.50"), a_recorder()}}}; }

// Gives each test a folder of its own. The fleet file setting belongs to the process and not to
// the test, so TearDown has to put it back for the tests that follow.
class FleetFileTest : public SimTest {
protected:
    void SetUp() override {
        // The random number keeps test processes that run side by side out of each other's
        // folders.
        folder_ = fs::temp_directory_path() / ("orvane-sim-fleet-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder_);
    }
    void TearDown() override {
        // The base class cleans up first, then the test fleet is selected again, and the folder
        // goes last, so the setting is changed before the file it may name is deleted.
        SimTest::TearDown();
        use_test_fleet();
        fs::remove_all(folder_);
    }

    // Writes `text` to a file of the test's folder and points QZSIM_FLEET at it.
    fs::path use_file(const std::string &text, const char *name = "fleet.json") {
        const fs::path path = folder_ / name;
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a start can read it. Binary mode keeps the bytes as given on Windows
        // too, which the expected line and column numbers rely on.
        std::ofstream(path, std::ios::binary) << text;
        set_environment("QZSIM_FLEET", path.u8string());
        return path;
    }

    // What a start says on standard error; it must not start the app.
    std::string failed_start() {
        // Taken before the start, since the log may already hold answers from earlier in the test;
        // the start passes a real callback so that a wrongly sent answer would be seen.
        const std::size_t answers = log.size();
        testing::internal::CaptureStderr();
        const int32_t result = SDKAppReqStart(&AnswerLog::callback, context(), 1);
        const std::string message = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, IPC_EC_GENERAL);
        EXPECT_EQ(log.size(), answers) << "a failed start answers nothing";
        // If the start succeeded after all, the app is stopped again; otherwise the next case
        // would start a running app, which reads no file, and would fail for the wrong reason.
        if (result > 0)
            SDKAppReqStop(nullptr, nullptr, 1);
        return message;
    }

    // The problem is matched as a part of the message, so a case may give just its beginning.
    // Exactly one newline is allowed, so text from the file that brought its own line break into
    // the message would fail here.
    void expect_reported(const std::string &message, const fs::path &path, const std::string &problem) {
        EXPECT_NE(message.find(path.u8string()), std::string::npos) << message;
        EXPECT_NE(message.find(problem), std::string::npos) << message;
        EXPECT_EQ(message.find(kPassword), std::string::npos) << message;
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    }

    fs::path folder_;
};

// Both the test fleet and the unchanged good file are loaded first, so a failure in the table can
// be put down to the one change its case makes.
TEST_F(FleetFileTest, EveryWrongFieldFailsTheStartNamingIt) {
    ASSERT_GT(SDKAppReqStart(nullptr, nullptr, 1), 0) << "the good file must load (the test fleet is in use)";
    ASSERT_GT(SDKAppReqStop(nullptr, nullptr, 1), 0);
    use_file(a_good_file().dump());
    ASSERT_GT(SDKAppReqStart(nullptr, nullptr, 1), 0) << "each case below changes one thing of a good file";
    ASSERT_GT(SDKAppReqStop(nullptr, nullptr, 1), 0);

    struct Case {
        const char *label;
        // Edits a fresh copy of the good file in place. Index 0 is the camera and index 1 the
        // recorder, which is where the paths in the expected problems come from.
        std::function<void(json &file)> change;
        const char *problem;
    } cases[] = {
        {"top not an object", [](json &f) { f = json::array(); }, "the file: must be an object"},
        {"no device list", [](json &f) { f.erase("devices"); }, "devices: is missing"},
        {"device list not an array", [](json &f) { f["devices"] = "x"; }, "devices: must be an array"},
        {"unknown top field", [](json &f) { f["comment"] = "x"; }, "comment: is not a field of the format"},
        {"device not an object", [](json &f) { f["devices"][0] = 5; }, "devices[0]: must be an object"},
        {"unknown device field", [](json &f) { f["devices"][0]["colour"] = "red"; },
         "devices[0].colour: is not a field of the format"},
        // A key is shown escaped: no line break of any kind reaches the message.
        {"key with a newline", [](json &f) { f["devices"][0]["col\nour"] = "red"; },
         "devices[0].col\\x0aour: is not a field of the format"},
        {"key with a line separator", [](json &f) { f["devices"][0]["col\u2028our\x7f"] = 1; },
         "devices[0].col\\xe2\\x80\\xa8our\\x7f: is not a field of the format"},
        {"port as text", [](json &f) { f["devices"][0]["port"] = "80"; },
         "devices[0].port: must be a whole number from 1 to 65535"},
        {"port 0", [](json &f) { f["devices"][0]["port"] = 0; }, "devices[0].port: must be a whole number"},
        {"port 65536", [](json &f) { f["devices"][0]["port"] = 65536; }, "devices[0].port: must be a whole number"},
        {"port with a fraction", [](json &f) { f["devices"][0]["port"] = 80.5; },
         "devices[0].port: must be a whole number"},
        {"port beyond 64 bits", [](json &f) { f["devices"][0]["port"] = UINT64_MAX; },
         "devices[0].port: must be a whole number"},
        {"video port negative", [](json &f) { f["devices"][1]["video_port"] = -1; },
         "devices[1].video_port: must be a whole number from 1 to 65535"},
        {"password a number", [](json &f) { f["devices"][0]["password"] = 1234; },
         "devices[0].password: must be a string"},
        {"password missing", [](json &f) { f["devices"][0].erase("password"); }, "devices[0].password: is missing"},
        {"user empty", [](json &f) { f["devices"][0]["user"] = ""; }, "devices[0].user: must not be empty"},
        {"alias with a NUL", [](json &f) { f["devices"][0]["alias"] = std::string("a\0b", 3); },
         "devices[0].alias: must not contain a NUL character"},
        {"address SDKInitDevice refuses", [](json &f) { f["devices"][0]["address"] = "not an address"; },
         "devices[0].address: must be an address"},
        {"unknown type", [](json &f) { f["devices"][0]["type"] = "dvr"; },
         "devices[0].type: must be \"ipc\" or \"nvr\""},
        {"capability not a boolean", [](json &f) { f["devices"][0]["capabilities"]["motor"] = 1; },
         "devices[0].capabilities.motor: must be true or false"},
        {"capability missing", [](json &f) { f["devices"][0]["capabilities"].erase("lens_mask"); },
         "devices[0].capabilities.lens_mask: is missing"},
        {"PTZ without motors",
         [](json &f) {
             // The axes go as well, because a channel without motors may not have them; what is
             // left is the conflict of ptz being true while motor is false.
             f["devices"][0]["capabilities"]["motor"] = false;
             f["devices"][0].erase("axes");
         },
         "devices[0].capabilities.ptz: needs motor"},
        {"motors without axes", [](json &f) { f["devices"][0].erase("axes"); }, "devices[0].axes: is missing"},
        {"axes without motors", [](json &f) { f["devices"][1]["axes"] = f["devices"][0]["axes"]; },
         "devices[1].axes: is only for a channel with motors"},
        {"zoom without PTZ", [](json &f) { f["devices"][0]["capabilities"]["ptz"] = false; },
         "devices[0].axes.zoom: is only for a PTZ channel"},
        {"zoom missing on PTZ", [](json &f) { f["devices"][0]["axes"].erase("zoom"); },
         "devices[0].axes.zoom: is missing"},
        {"axis min above max", [](json &f) { f["devices"][0]["axes"]["pan"]["min"] = 20; },
         "devices[0].axes.pan.max: must not be below min"},
        {"pan beyond a turn", [](json &f) { f["devices"][0]["axes"]["pan"]["max"] = 361; },
         "devices[0].axes.pan.max: must be a whole number from -360 to 360"},
        {"speed 0", [](json &f) { f["devices"][0]["axes"]["tilt"]["speed"] = 0; },
         "devices[0].axes.tilt.speed: must be a whole number from 1 to 100000"},
        {"NVR without channels", [](json &f) { f["devices"][1].erase("channels"); }, "devices[1].channels: is missing"},
        {"NVR with no channel", [](json &f) { f["devices"][1]["channels"] = json::array(); },
         "devices[1].channels: must have 1 to 64 entries"},
        {"NVR with 65 channels",
         [](json &f) {
             // Grows the list from 2 to 65 entries, one above the limit of 64. Channel 1 is copied
             // because it is valid without axes, so the count is the only thing wrong.
             json &channels = f["devices"][1]["channels"];
             while (channels.size() < 65)
                 channels.push_back(channels[1]);
         },
         "devices[1].channels: must have 1 to 64 entries"},
        {"IPC with channels", [](json &f) { f["devices"][0]["channels"] = f["devices"][1]["channels"]; },
         "devices[0].channels: is only for an NVR"},
        {"channel capability not a boolean",
         [](json &f) { f["devices"][1]["channels"][1]["capabilities"]["lens_mask"] = "yes"; },
         "devices[1].channels[1].capabilities.lens_mask: must be true or false"},
        {"unknown channel field", [](json &f) { f["devices"][1]["channels"][0]["alias"] = "x"; },
         "devices[1].channels[0].alias: is not a field of the format"},
        {"address and port twice",
         [](json &f) {
             // Address and port together identify a device, so both are copied. The later entry is
             // the one reported, and it names the earlier one.
             f["devices"][1]["address"] = f["devices"][0]["address"];
             f["devices"][1]["port"] = f["devices"][0]["port"];
         },
         "devices[1]: has the address and port of devices[0]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Built anew for each case, so that changes do not add up from one case to the next.
        json file = a_good_file();
        c.change(file);
        const fs::path path = use_file(file.dump());
        expect_reported(failed_start(), path, c.problem);
    }
}

TEST_F(FleetFileTest, AFileThatIsMissingOrNoJsonFailsTheStart) {
    struct Case {
        const char *label;
        const char *text; // null: no file
        const char *problem;
    } cases[] = {
        {"missing", nullptr, "does not exist"},
        {"empty", "", "not valid JSON (syntax error at line 1, column 1)"},
        // The parser's own message would quote the text at the error: here, the password.
        {"error next to a password", "{\"devices\": [\n  {\"password\": \"pw-must-not-show\" \"user\": 1}]}",
         "not valid JSON (syntax error at line 2, column"},
        {"cut short", "{\"devices\": [", "not valid JSON"},
        {"invalid UTF-8", "{\"devices\": [{\"alias\": \"\xff\"}]}", "not valid JSON"},
        // Beyond a double: the parser refuses it, and the message still names the field.
        {"number out of range", "{\"devices\": [{\"port\": 1e400}]}",
         "devices[0].port: is a number out of range (at line 1, column"},
        {"number out of range in a list", "{\"devices\": [{}, -1E+999]}",
         "devices[1]: is a number out of range (at line 1, column"},
        {"number out of range at the top", "1e400", "the file: is a number out of range"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // No case writes a file of this name, so the missing-file case points the variable at a
        // path that does not exist in a folder that does.
        fs::path path = folder_ / "absent.json";
        if (c.text != nullptr) {
            path = use_file(c.text);
        } else {
            set_environment("QZSIM_FLEET", path.u8string());
        }
        expect_reported(failed_start(), path, c.problem);
    }
    // A folder exists but cannot be read as a file, and has to be told apart from a missing path.
    set_environment("QZSIM_FLEET", folder_.u8string());
    expect_reported(failed_start(), folder_, "is not a regular file");
#ifndef _WIN32
    // A file name is the user's text too: its line break is shown escaped.
    const fs::path odd = use_file("{}", "odd\nname.json");
    // The file holds an empty object, which is valid JSON, so the start gets as far as the missing
    // device list and has to print the path in its message.
    const std::string message = failed_start();
    // This path is the name as it is shown, with a backslash and x0a as four plain characters; no
    // such file is on disk. The check below makes sure that the real name, with its line break, is
    // not printed as well.
    expect_reported(message, folder_ / "odd\\x0aname.json", "devices: is missing");
    EXPECT_EQ(message.find(odd.u8string()), std::string::npos) << message;
#endif
}

// Reserving the full size first avoids repeated regrowth for the texts that are a million levels
// deep.
std::string repeated(const std::string &piece, std::size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

// `levels` arrays, then objects, inside one another around `inner`.
std::string nested(std::size_t levels, const std::string &inner, bool objects = false) {
    // For example, nested(2, "1") gives [[1]], and with objects set it gives {"a":{"a":1}}. An
    // empty inner text works for arrays only, since an object key needs a value.
    return repeated(objects ? "{\"a\":" : "[", levels) + inner + repeated(objects ? "}" : "]", levels);
}

// The limit is 64 levels, and the error sits at the bracket that opens level 65. With arrays alone
// that is column 65. With objects each level takes the five characters {"a": so 64 levels fill 320
// columns and the next brace is at 321.
TEST_F(FleetFileTest, DeepOrOversizedFilesAreRefusedOnOneShortLine) {
    const std::string long_key(100000, 'k');
    // A key is cut after 40 characters and marked with three dots, so a key of 100000 characters
    // cannot fill the message.
    const std::string shown_key = std::string(40, 'k') + "...";
    struct Case {
        const char *label;
        // In the case deep in a device, the text before the nested arrays is 22 characters long
        // and opens 3 levels. The 62nd array is therefore level 65, at column 22 + 62 = 84. With
        // 61 arrays the depth is exactly 64, and the file is read as far as the unknown field.
        std::string text;
        // A long path shows its first 3 and last 4 steps with the number left out between them: 3
        // + 57 + 4 makes the 64 steps that lead to level 65.
        std::string problem;
    } cases[] = {
        {"arrays 65 deep", nested(65, ""),
         "fleet.json: [0][0][0]...(57 more)...[0][0][0][0]: is nested deeper than 64 levels (at line 1, column 65)"},
        {"arrays a million deep", nested(1000000, ""), "is nested deeper than 64 levels (at line 1, column 65)"},
        // The number's path would take 2 bytes a level; the nesting is refused first.
        {"objects a million deep around a number out of range", nested(1000000, "1e400", true),
         "a.a.a...(57 more)...a.a.a.a: is nested deeper than 64 levels (at line 1, column 321)"},
        {"deep in a device", "{\"devices\": [{\"axes\": " + nested(62, "") + "}]}",
         "devices[0].axes...(57 more)...[0][0][0][0]: is nested deeper than 64 levels (at line 1, column 84)"},
        {"a syntax error before the depth", "{\"devices\": [}" + nested(100, ""), "not valid JSON"},
        {"64 deep is read", "{\"devices\": [{\"x\": " + nested(61, "") + "}]}",
         "devices[0].x: is not a field of the format"},
        {"a long key", "{\"devices\": [{\"" + long_key + "\": 1}]}",
         "devices[0]." + shown_key + ": is not a field of the format"},
        {"a long key deep down", nested(60, "{\"" + long_key + "\": " + nested(4, "") + "}"),
         "...(57 more)..." + shown_key + "[0][0][0]: is nested deeper than 64 levels (at line 1, column 100069)"},
        {"a long key at the top", "{\"" + long_key + "\": 1, \"devices\": []}",
         "fleet.json: " + shown_key + ": is not a field of the format"},
        {"a device entry no device can be", "{\"devices\": [{\"alias\": [" + repeated("{},", 20000) + "{}]}]}",
         "devices[0]: holds more than 10000 values, more than a device entry can"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path path = use_file(c.text);
        const std::string message = failed_start();
        expect_reported(message, path, c.problem);
        // Bounds the message apart from the path, whose length depends on the machine. On failure
        // just the first 1000 characters are printed, so an oversized message does not flood the
        // test output.
        EXPECT_LT(message.size(), path.u8string().size() + 400) << message.substr(0, 1000);
    }
}

// The file is read in one pass, a device entry at a time; what is reported
// is still the problem a reading of the whole file meets first.
TEST_F(FleetFileTest, TheFirstProblemOfTheWholeFileIsReported) {
    // The dump is an array of two devices. Taking substr(1, size - 2) removes its outer brackets,
    // so the entries can be spliced into a longer list, where the next entry is then devices[2].
    const std::string good = a_good_file()["devices"].dump();
    // The cases fix which problem wins. Text that cannot be parsed comes before any wrong content,
    // even when the wrong device stands earlier in the file. An unknown top field comes before a
    // wrong device, and of two such fields "comment" is reported although "zz" is written first.
    // Among the devices, the lowest index wins.
    struct Case {
        const char *label;
        std::string text;
        const char *problem; // null: the file loads
    } cases[] = {
        {"a syntax error after a wrong device", "{\"devices\": [{}, 1] x", "not valid JSON (syntax error"},
        {"a number out of range after a wrong device", "{\"devices\": [{}, {\"port\": 1e400}]}",
         "devices[1].port: is a number out of range"},
        {"an unknown field after the devices", "{\"devices\": [{}], \"zz\": 1, \"comment\": 2}",
         "comment: is not a field of the format"},
        {"the first wrong device", "{\"devices\": [" + good.substr(1, good.size() - 2) + ", 5, {}]}",
         "devices[2]: must be an object"},
        {"a duplicate before a wrong device",
         "{\"devices\": [" + good.substr(1, good.size() - 2) + ", " + good.substr(1, good.size() - 2) + ", 5]}",
         "devices[2]: has the address and port of devices[0]"},
        {"devices given twice: the last counts", "{\"devices\": [{}], \"devices\": " + good + "}", nullptr},
        {"devices given twice, the last wrong", "{\"devices\": " + good + ", \"devices\": {}}",
         "devices: must be an array"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        use_file(c.text);
        if (c.problem == nullptr) {
            testing::internal::CaptureStderr();
            // The first of the two lists holds an empty device that would fail on its own, so a
            // start that succeeds without a message shows that a replaced list is not reported.
            EXPECT_GT(SDKAppReqStart(nullptr, nullptr, 1), 0);
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
            EXPECT_EQ(QZSim_SetDeviceOnline("nvr.example.test", 8000, 1), 0) << "the last list's devices";
            // The next case needs a stopped app, or its start would not read the new file.
            SDKAppReqStop(nullptr, nullptr, 1);
        } else {
            const std::string message = failed_start();
            EXPECT_NE(message.find(c.problem), std::string::npos) << message;
        }
    }
}

TEST_F(FleetFileTest, WithoutTheVariableTheFileBesideTheLibraryIsRead) {
    set_environment("QZSIM_FLEET", "");
    // The simulator's code is linked into this test program: its folder has no fleet file.
    EXPECT_TRUE(fs::equivalent(orvane::sim::platform::library_directory(), SIMSDK_TEST_BINARY_DIR));
    const fs::path beside = orvane::sim::platform::library_directory() / "fleet.json";
    // The path is first asked for directly and then looked for in the message of a failed start,
    // which ties the lookup to what a start really opens.
    EXPECT_EQ(orvane::sim::fleet_file_path(), beside);
    expect_reported(failed_start(), beside, "does not exist");
}

// Follows one device handle through several loads. It is initialised once and never again, so the
// answers it gets show what a load does to the camera behind the same address and port.
TEST_F(FleetFileTest, EachStartLoadsTheFileAnewAndEndsTheSessions) {
    QZSim_SetLatencyMs(1);
    json first = a_good_file();
    use_file(first.dump());
    ASSERT_GT(SDKAppReqStart(nullptr, nullptr, 1), 0);
    void *device = SDKCreateDevice();
    ASSERT_EQ(SDKInitDevice(device, "192.0.2.50", 80), 0);
    // Waits for the answer and returns its error code, or 1 if none arrived. The check on the
    // request ID is an EXPECT because a fatal assertion cannot be used in a function that returns
    // a value.
    const auto error_of = [&](int32_t request) {
        EXPECT_GT(request, 0);
        const auto got = log.wait_for_request(request);
        return got ? got->response.mError : 1;
    };
    // Opens the session that the video port requests below depend on: they succeed while it lasts
    // and are rejected once it is gone.
    ASSERT_EQ(error_of(SDKReqLogin(device, &AnswerLog::callback, context(), "tester", kPassword)), IPC_EC_OK);

    // A start while running keeps its fleet, and reads no file.
    use_file("broken");
    testing::internal::CaptureStderr();
    EXPECT_GT(SDKAppReqStart(nullptr, nullptr, 1), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(error_of(SDKReqGetVideoPort(device, &AnswerLog::callback, context())), IPC_EC_OK);
    ASSERT_GT(SDKAppReqStop(nullptr, nullptr, 1), 0);
    // The same broken file now does fail the start, because the app was stopped in between.
    failed_start();

    // The same camera in a fresh load is a new camera: the session is gone.
    json second = first;
    // Only the recorder's address differs, so the camera's entry is the same in both files, and
    // the loss of its session comes from the load and not from a changed entry.
    second["devices"][1]["address"] = "nvr2.example.test";
    use_file(second.dump());
    ASSERT_GT(SDKAppReqStart(nullptr, nullptr, 1), 0);
    EXPECT_EQ(error_of(SDKReqGetVideoPort(device, &AnswerLog::callback, context())), IPC_EC_REJECTED);
    // The old recorder address is unknown after the load and gives -1, while the new one gives 0,
    // so the fleet was replaced and not merged.
    EXPECT_EQ(QZSim_SetDeviceOnline("nvr.example.test", 8000, 1), -1);
    EXPECT_EQ(QZSim_SetDeviceOnline("nvr2.example.test", 8000, 1), 0);
    // Its state is new too: online again.
    ASSERT_EQ(QZSim_SetDeviceOnline("192.0.2.50", 80, 0), 0);
    // The camera was just set offline; this stop and start load an unchanged file. The login then
    // succeeds, so the offline state did not carry over.
    ASSERT_GT(SDKAppReqStop(nullptr, nullptr, 1), 0);
    ASSERT_GT(SDKAppReqStart(nullptr, nullptr, 1), 0);
    EXPECT_EQ(error_of(SDKReqLogin(device, &AnswerLog::callback, context(), "tester", kPassword)), IPC_EC_OK);
    EXPECT_EQ(SDKDeleteDevice(device), IPC_EC_OK);
}

// The shipped file loads and has the kinds of camera the simulator promises.
TEST(ShippedFleetTest, HasADomeAFixedCameraAndAMixedFourChannelRecorder) {
    std::ifstream in(SIMSDK_SHIPPED_FLEET, std::ios::binary);
    ASSERT_TRUE(in.is_open()) << SIMSDK_SHIPPED_FLEET;
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Parsed directly, without a start, so neither QZSIM_FLEET nor the state of the app has a part
    // in this test.
    const orvane::sim::FleetParse parsed = orvane::sim::parse_fleet(text);
    ASSERT_EQ(parsed.error, "");
    EXPECT_GE(parsed.fleet.size(), 4u);
    // Each flag stays true once an entry has set it, so the order of the entries and any further
    // cameras in the file do not matter.
    bool dome = false, fixed = false, recorder = false;
    for (const auto &camera : parsed.fleet) {
        const orvane::sim::CameraInfo &info = *camera->spec.info;
        if (info.type == IPC_DEV_TYPE_IPC) {
            // PTZ alone is not enough: a zoom range from 1 to 1, for example, leaves nothing to
            // zoom and does not count as a dome.
            dome = dome || (info.self.ptz && info.self.zoom.max > info.self.zoom.min);
            fixed = fixed || !info.self.motor;
        } else if (info.channels.size() == 4) {
            const auto with_motor =
                std::count_if(info.channels.begin(), info.channels.end(),
                              [](const orvane::sim::ChannelSpec &channel) { return channel.motor; });
            // Mixed means that 1, 2 or 3 of the four channels have motors; a recorder with none or
            // with all four does not count.
            recorder = recorder || (with_motor > 0 && with_motor < 4);
        }
    }
    EXPECT_TRUE(dome);
    EXPECT_TRUE(fixed);
    EXPECT_TRUE(recorder);
}

} // namespace
