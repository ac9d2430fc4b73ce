// Memory that runs out inside any export: the export returns its documented
// failure (IPC_EC_GENERAL, NULL, -1 for the inspection exports) and the
// process goes on, since no C++ exception may cross the C frame of a caller.
// A replacement operator new fails the Nth allocation of the calling thread,
// for N = 1, 2, ... until the export completes without meeting it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "QZSim.h"
#include "player_test_support.h"

namespace {

// Armed on one thread at a time: workers allocate as usual.
thread_local long t_fail_at = 0; // 0: never
// Counts only while armed, and check_row sets it back to 0 before each attempt.
thread_local long t_allocations = 0;
// Set when the planned failure happened; if it is still false after a call, the call made fewer
// than N allocations.
thread_local bool t_failed = false;

// Exactly one allocation fails per arming, because the count is compared for equality: with
// t_fail_at = 3, allocations 1 and 2 succeed, 3 throws and 4 succeeds again. Code that handles the
// failure can therefore allocate. While unarmed, the first test is false and nothing is counted.
void *allocate(std::size_t size) {
    if (t_fail_at != 0 && ++t_allocations == t_fail_at) {
        t_failed = true;
        throw std::bad_alloc();
    }
    // malloc(0) may return null, but operator new must return a real pointer for size 0.
    if (void *memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

} // namespace

// These replace the global operators for the whole program, so the code under test and the test
// framework both allocate through them. That is why check_row arms the counter only around the
// call itself.
void *operator new(std::size_t size) { return allocate(size); }
void *operator new[](std::size_t size) { return allocate(size); }
// This form reports failure by null, and an exception leaving a noexcept function would end the
// process. t_failed is set all the same, so the attempt still counts as one that met its failure.
void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
    try {
        return allocate(size);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}
// Goes through the single-object form above, so an array allocation is counted once.
void *operator new[](std::size_t size, const std::nothrow_t &tag) noexcept { return operator new(size, tag); }
// Memory comes from malloc, so every form of delete has to end in free; a form left at its default
// would not be sure to match.
void operator delete(void *memory) noexcept { std::free(memory); }
void operator delete[](void *memory) noexcept { std::free(memory); }
void operator delete(void *memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void *memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void *memory, const std::nothrow_t &) noexcept { std::free(memory); }
void operator delete[](void *memory, const std::nothrow_t &) noexcept { std::free(memory); }

using namespace orvane::sim::testing;

namespace {

// Whether a call's result is one its unfailed call could give: the same
// code, or both a request ID / a value above 0 / a live pointer.
bool same_kind(int64_t result, int64_t normal) { return result == normal || (result > 0 && normal > 0); }

// Lets exports that return pointers share one result type with those that return codes. Null
// becomes 0, which is the failure value in their rows.
int64_t as_number(const void *pointer) { return static_cast<int64_t>(reinterpret_cast<uintptr_t>(pointer)); }

// Runs `call` unfailed, then with its Nth allocation failing for every N
// until one attempt completes without reaching it; each attempt gets a
// fresh scene. Every result must be `failed` or one the unfailed call gives.
template <class Scene>
void check_row(const char *name, int64_t failed_result, const std::function<Scene()> &prepare,
               const std::function<int64_t(Scene &)> &call, const std::function<void(Scene &)> &finish) {
    SCOPED_TRACE(name);
    // The first run is unarmed and sets the measure for the others.
    Scene scene = prepare();
    const int64_t normal = call(scene);
    finish(scene);
    for (long n = 1;; ++n) {
        // Ends a row whose call keeps making more allocations or retries for ever. The assertion
        // leaves only this function, so the caller has to look for the fatal failure.
        ASSERT_LT(n, 100000) << "the export never completes";
        // The scene is built before arming, so its own allocations neither count nor fail.
        Scene attempt = prepare();
        t_allocations = 0;
        t_failed = false;
        // Armed last and directly before the call: anything that allocated in between would use up
        // part of the count.
        t_fail_at = n;
        const int64_t result = call(attempt);
        // Disarmed before anything else happens, since finishing the scene and writing a failure
        // message allocate too.
        t_fail_at = 0;
        const bool failed = t_failed;
        // Lets the undo step delete what this attempt created. After a failed create it is 0, so
        // the undo step then passes a null pointer.
        attempt.made = result;
        finish(attempt);
        // The call ran through without reaching allocation N, so every position has been tried. A
        // call with 3 allocations fails at N = 1, 2 and 3 and ends the loop at N = 4.
        if (!failed)
            break;
        // An export may also succeed in spite of the failure, for instance by doing without the
        // memory, so a normal result is accepted as well. The check is not fatal, and the
        // remaining positions are still tried.
        EXPECT_TRUE(result == failed_result || same_kind(result, normal))
            << "allocation " << n << ": " << result << " (unfailed: " << normal << ")";
    }
}

// Runs a table of exports through check_row. Each row names the state its call needs, the call,
// the value that means failure and, if needed, how to undo the call. prepare builds the state,
// finish takes it down, and check joins them and then makes sure that no request is left
// unanswered.
class AllocationFailureTest : public PlayerTest {
protected:
    // What a row works on; made anew (unarmed) before each attempt.
    struct Scene {
        void *device = nullptr; // the fixture's logged-in dome, or a fresh one
        // A null handle means the scene has no player, which finish relies on.
        TestPlayer player{nullptr, nullptr};
        int64_t made = 0; // what the call made, to undo
    };
    // The state an export needs in order to get as far as its real work: a stop or a resume with
    // nothing running could return before it allocates.
    enum class Needs { dome, fresh_device, idle_player, previewing, playing, paused, recording };
    struct Row {
        const char *name;
        Needs needs;
        std::function<int64_t(Scene &)> call;
        int64_t failed;
        std::function<void(Scene &)> undo = nullptr; // after each attempt, unarmed
    };

    // The checks in here are EXPECTs because a fatal assertion can only be used in a function that
    // returns void.
    Scene prepare(Needs needs) {
        Scene scene;
        // The default for every state; only fresh_device replaces it.
        scene.device = dome;
        switch (needs) {
        case Needs::dome:
            break;
        case Needs::fresh_device:
            scene.device = bound_to(kDome);
            break;
        case Needs::idle_player:
            scene.player = player();
            break;
        case Needs::previewing:
            scene.player = previewing();
            break;
        // Paused is playing plus one step, so both share this branch.
        case Needs::playing:
        case Needs::paused:
            scene.player = player();
            EXPECT_EQ(SDKPlayerStartPlayback(scene.player.handle, dome, client_id(dome), 0,
                                             QZPLAYER_PLAYBACK_EVENT_TIMING, kNoonMay2024, kNoonMay2024 + 600, nullptr),
                      0);
            // Waits for the first data, so that playback is really running before the call under
            // test or the pause.
            EXPECT_TRUE(scene.player.log->wait_for(LoggedEvent::data));
            if (needs == Needs::paused) {
                EXPECT_EQ(SDKPlayerPause(scene.player.handle), 0);
            }
            break;
        case Needs::recording:
            // A recording is made on top of a running preview, so stopping the preview and
            // deleting the player are also tried with a file being written.
            scene.player = previewing();
            recording(scene.player, "r.avi");
            break;
        }
        return scene;
    }

    // The undo step comes first, while the scene's player still exists. The player is deleted only
    // if the state made one.
    void finish(const Row &row, Scene &scene) {
        if (row.undo)
            row.undo(scene);
        if (scene.player.handle != nullptr)
            delete_player(scene.player);
    }

    void check(const Row &row) {
        // Scene has to be named here, because the compiler cannot deduce it from lambdas passed as
        // std::function.
        check_row<Scene>(
            row.name, row.failed, [&] { return prepare(row.needs); }, row.call,
            [&](Scene &scene) { finish(row, scene); });
        // No request was left waiting for an answer that never comes.
        EXPECT_EQ(QZSim_WaitIdle(static_cast<int32_t>(kWaitLimit.count())), 0)
            << QZSim_PendingCount() << " requests unanswered after " << row.name;
    }
};

// Widens a result to int64_t, so that each lambda returns the one type the table uses whatever the
// export returns.
int64_t n(int64_t value) { return value; }

TEST_F(AllocationFailureTest, EveryExportFailsAsDocumented) {
    // The rows capture these paths by reference and pass their c_str(), so the strings have to
    // outlive the table.
    const std::string snapshot = file("s.jpg").u8string();
    const std::string record = file("r2.avi").u8string();
    // For the exports that create something: `made` holds the new pointer as a number and is
    // turned back here.
    const auto delete_made_device = [](Scene &scene) { SDKDeleteDevice(reinterpret_cast<void *>(scene.made)); };
    const auto delete_made_player = [](Scene &scene) { SDKDeletePlayer(reinterpret_cast<void *>(scene.made)); };
    const int64_t general = IPC_EC_GENERAL;
    // A second device, kept connected for the whole test. The rows that read device properties use
    // it instead of the scene's device.
    void *connected_dome = connected(kDome);
    const int32_t client = client_id(dome); // the session lasts until the app stops, last
    // Requests are answered into the fixture's log.
    AnswerLog *answers = &log;
    // Turns a request export into a row's call by filling in the scene's device and the answer
    // log. Exports that take just device, callback and context are passed as they are; those with
    // more arguments are wrapped in a lambda that fixes the rest.
    const auto req = [answers](auto request) {
        return [answers, request](Scene &scene) { return n(request(scene.device, &AnswerLog::callback, answers)); };
    };
    // The failure value follows the kind of result: the general error code for codes and request
    // IDs, 0 for pointers, -1 for the inspection exports. To cover another export, add a row with
    // the state it needs, and an undo step if its effect would reach the next attempt.
    const std::vector<Row> rows = {
        {"SDKCreateDevice", Needs::dome, [](Scene &) { return as_number(SDKCreateDevice()); }, 0, delete_made_device},
        {"SDKDeleteDevice", Needs::fresh_device, [](Scene &s) { return n(SDKDeleteDevice(s.device)); }, general},
        {"SDKInitDevice", Needs::fresh_device,
         [](Scene &s) { return n(SDKInitDevice(s.device, kFixed.address, kFixed.port)); }, general},
        {"SDKReqLogin", Needs::fresh_device,
         req([](void *d, SDKReqCallback c, void *x) { return SDKReqLogin(d, c, x, kDome.user, kDome.password); }),
         general},
        {"SDKReqConnectDev", Needs::dome, req(SDKReqConnectDev), general},
        {"SDKReqGetVideoPort", Needs::dome, req(SDKReqGetVideoPort), general},
        {"SDKReqGetClientID", Needs::dome, req(SDKReqGetClientID), general},
        {"SDKReqMotorStatus", Needs::dome,
         req([](void *d, SDKReqCallback c, void *x) { return SDKReqMotorStatus(d, c, x, -1); }), general},
        {"SDKReqMotorMoveBy", Needs::dome,
         req([](void *d, SDKReqCallback c, void *x) { return SDKReqMotorMoveBy(d, c, x, 1, 1, -1); }), general},
        {"SDKReqMotorMoveTo", Needs::dome,
         req([](void *d, SDKReqCallback c, void *x) { return SDKReqMotorMoveTo(d, c, x, 1, 1, -1); }), general},
        {"SDKReqMotorMoveStep", Needs::dome,
         req([](void *d, SDKReqCallback c, void *x) { return SDKReqMotorMoveStep(d, c, x, 90, -1); }), general},
        {"SDKReqMotorMoveStop", Needs::dome,
         req([](void *d, SDKReqCallback c, void *x) { return SDKReqMotorMoveStop(d, c, x, -1); }), general},
        {"SDKReqMotorMoveZoom", Needs::dome,
         req([](void *d, SDKReqCallback c, void *x) { return SDKReqMotorMoveZoom(d, c, x, 1, -1); }), general},
        {"SDKReqMotorMoveZoomTo", Needs::dome,
         req([](void *d, SDKReqCallback c, void *x) { return SDKReqMotorMoveZoomTo(d, c, x, 0, -1); }), general},
        {"SDKDevGetVideoPort", Needs::dome, [=](Scene &) { return n(SDKDevGetVideoPort(connected_dome)); }, general},
        {"SDKDevGetType", Needs::dome, [=](Scene &) { return n(SDKDevGetType(connected_dome)); }, general},
        {"SDKDevGetAlias", Needs::dome, [=](Scene &) { return as_number(SDKDevGetAlias(connected_dome)); }, 0},
        {"SDKDevGetModel", Needs::dome, [=](Scene &) { return as_number(SDKDevGetModel(connected_dome)); }, 0},
        {"SDKDevGetSoftwareVersion", Needs::dome,
         [=](Scene &) { return as_number(SDKDevGetSoftwareVersion(connected_dome)); }, 0},
        {"SDKDevGetHardwareVersion", Needs::dome,
         [=](Scene &) { return as_number(SDKDevGetHardwareVersion(connected_dome)); }, 0},
        {"SDKDevIsSupportMotor", Needs::dome, [=](Scene &) { return n(SDKDevIsSupportMotor(connected_dome, 1, -1)); },
         general},
        {"SDKDevIsSupportPTZ", Needs::dome, [=](Scene &) { return n(SDKDevIsSupportPTZ(connected_dome, 1, -1)); },
         general},
        {"SDKDevIsSupportCalibrate", Needs::dome,
         [=](Scene &) { return n(SDKDevIsSupportCalibrate(connected_dome, 1, -1)); }, general},
        {"SDKDevIsSupportLensMask", Needs::dome,
         [=](Scene &) { return n(SDKDevIsSupportLensMask(connected_dome, 1, -1)); }, general},
        {"SDKDevIsSupportManualAlarm", Needs::dome,
         [=](Scene &) { return n(SDKDevIsSupportManualAlarm(connected_dome, 1, -1)); }, general},
        {"SDKCreatePlayer", Needs::dome, [](Scene &) { return as_number(SDKCreatePlayer(PLAYER_CALLBACK_CONTEXT{})); },
         0, delete_made_player},
        {"SDKDeletePlayer", Needs::recording, [](Scene &s) { return n(SDKDeletePlayer(s.player.handle)); }, general},
        {"SDKPlayerStartPreview", Needs::idle_player,
         [](Scene &s) { return n(SDKPlayerStartPreview(s.player.handle, s.device, 0, 1, nullptr)); }, general},
        {"SDKPlayerStopPreview", Needs::recording, [](Scene &s) { return n(SDKPlayerStopPreview(s.player.handle)); },
         general},
        {"SDKPlayerStartPlayback", Needs::idle_player,
         [client](Scene &s) {
             // The client ID was fetched before the table was built, so the request for it is not
             // part of the allocations counted here.
             return n(SDKPlayerStartPlayback(s.player.handle, s.device, client, 0, QZPLAYER_PLAYBACK_EVENT_MOTION,
                                             kNoonMay2024, kNoonMay2024 + 60, nullptr));
         },
         general},
        {"SDKPlayerStopPlayback", Needs::playing, [](Scene &s) { return n(SDKPlayerStopPlayback(s.player.handle)); },
         general},
        {"SDKPlayerPause", Needs::playing, [](Scene &s) { return n(SDKPlayerPause(s.player.handle)); }, general},
        {"SDKPlayerResume", Needs::paused, [](Scene &s) { return n(SDKPlayerResume(s.player.handle)); }, general},
        {"SDKPlayerSeek", Needs::paused, [](Scene &s) { return n(SDKPlayerSeek(s.player.handle, kNoonMay2024 + 9)); },
         general},
        {"SDKPlayerSnapshot", Needs::previewing,
         [&](Scene &s) { return n(SDKPlayerSnapshot(s.player.handle, snapshot.c_str())); }, general},
        {"SDKPlayerStartRecord", Needs::previewing,
         [&](Scene &s) { return n(SDKPlayerStartRecord(s.player.handle, record.c_str())); }, general},
        {"SDKPlayerStopRecord", Needs::recording, [](Scene &s) { return n(SDKPlayerStopRecord(s.player.handle)); },
         general},
        {"SDKPlayerChangeQuality", Needs::previewing,
         [](Scene &s) { return n(SDKPlayerChangeQuality(s.player.handle, 1)); }, general},
        {"SDKPlayerResize", Needs::idle_player, [](Scene &s) { return n(SDKPlayerResize(s.player.handle)); }, general},
        // The inspection exports.
        {"QZSim_CallCount", Needs::dome, [](Scene &) { return QZSim_CallCount("SDKCreateDevice"); }, -1},
        {"QZSim_LastCall", Needs::dome,
         [](Scene &) {
             // The record is a local in the armed call, so each attempt starts from a zeroed one.
             QZSimCall call{};
             return n(QZSim_LastCall("SDKReqLogin", &call));
         },
         -1},
        {"QZSim_StringMatches", Needs::dome,
         [](Scene &) {
             QZSimCall call{};
             // Fetching the record is part of the armed call, so N counts through the allocations
             // of both exports. Its own result is not looked at here.
             QZSim_LastCall("SDKReqLogin", &call);
             return n(QZSim_StringMatches(&call.strs[1], kDome.password, 11));
         },
         -1},
        {"QZSim_SetNextResult", Needs::dome, [](Scene &) { return n(QZSim_SetNextResult("SDKPlayerResize", 5)); }, -1,
         [](Scene &) { SDKPlayerResize(nullptr); }},
        {"QZSim_InjectAnswerCode", Needs::dome,
         [](Scene &) { return n(QZSim_InjectAnswerCode("SDKReqMotorStatus", IPC_EC_OK)); }, -1},
        {"QZSim_SetLatencyMs", Needs::dome,
         [](Scene &) {
             // The row returns 0 itself, so there is no failure code to compare; it passes as long
             // as no exception comes out of the export.
             QZSim_SetLatencyMs(1);
             return n(0);
         },
         -1},
        {"QZSim_SetDeviceOnline", Needs::dome,
         [](Scene &) { return n(QZSim_SetDeviceOnline(kFixed.address, kFixed.port, 0)); }, -1,
         [](Scene &) { QZSim_SetDeviceOnline(kFixed.address, kFixed.port, 1); }},
        {"QZSim_GetMotorPosition", Needs::dome,
         [](Scene &s) {
             // Only the pan position is asked for; null is passed for the other two outputs.
             int32_t pan = 0;
             return n(QZSim_GetMotorPosition(s.device, -1, &pan, nullptr, nullptr));
         },
         -1},
        {"QZSim_SetFrameRate", Needs::dome, [](Scene &) { return n(QZSim_SetFrameRate(10)); }, -1},
        {"QZSim_SetPlaybackSpeed", Needs::dome, [](Scene &) { return n(QZSim_SetPlaybackSpeed(1)); }, -1},
        {"QZSim_SetRecordingLimitBytes", Needs::dome, [](Scene &) { return n(QZSim_SetRecordingLimitBytes(1 << 30)); },
         -1},
        {"QZSim_WaitIdle", Needs::dome, [](Scene &) { return n(QZSim_WaitIdle(0)); }, -1},
        {"QZSim_PendingCount", Needs::dome, [](Scene &) { return n(QZSim_PendingCount()); }, -1},
        {"QZSim_ThreadCount", Needs::dome, [](Scene &) { return n(QZSim_ThreadCount()); }, -1},
        {"QZSim_DeviceCount", Needs::dome, [](Scene &) { return n(QZSim_DeviceCount()); }, -1},
        {"QZSim_PlayerCount", Needs::dome, [](Scene &) { return n(QZSim_PlayerCount()); }, -1},
        {"QZSim_Reset", Needs::dome,
         [](Scene &) {
             // As with the latency row, the 0 is the row's own and the check is that nothing is
             // thrown. This row comes last, so no other row has to work after a reset.
             QZSim_Reset();
             return n(0);
         },
         -1},
    };
    for (const Row &row : rows) {
        check(row);
        // A fatal assertion inside check_row only returns from there. Without this test the loop
        // would go on to the next row.
        if (HasFatalFailure())
            return;
    }
}

// The app context's two exports, on their own: a stop that fails part way
// may leave the answers it had claimed undelivered, so this fixture does not
// wait for every answer at its end.
class AppAllocationFailureTest : public ::testing::Test {
protected:
    // These exports need no device or player; `made` is here because check_row writes the result
    // to it.
    struct Scene {
        int64_t made = 0;
    };
    // Stops the app context once more, because an attempt with a failed stop may have left it
    // running, and then resets the simulator for the next test.
    void TearDown() override {
        SDKAppReqStop(nullptr, nullptr, 1);
        QZSim_Reset();
    }
};

TEST_F(AppAllocationFailureTest, StartAndStopFailAsDocumented) {
    // Both take a Scene so that they can serve as the call under test in one row and as
    // preparation or clean-up in another. As a clean-up step their result is dropped.
    const auto start = [](Scene &) { return n(SDKAppReqStart(nullptr, nullptr, 1)); };
    const auto stop = [](Scene &) { return n(SDKAppReqStop(nullptr, nullptr, 1)); };
    // For the row where stopping is itself the call under test, so there is no clean-up left to
    // do.
    const auto nothing = [](Scene &) {};
    // A start that starts the app context loads the fleet; one while it runs does not.
    check_row<Scene>(
        "SDKAppReqStart, stopped", IPC_EC_GENERAL, [] { return Scene{}; }, start, stop);
    // Starts the context unarmed, so that only the second start or the stop under test can meet
    // the failure.
    const auto started = [&] {
        Scene scene;
        start(scene);
        return scene;
    };
    check_row<Scene>("SDKAppReqStart, running", IPC_EC_GENERAL, started, start, stop);
    // A stop that failed may leave the context running, in which case the next attempt's
    // preparation is a start on a running context, the case tried in the row above.
    check_row<Scene>("SDKAppReqStop", IPC_EC_GENERAL, started, stop, nothing);
}

} // namespace
