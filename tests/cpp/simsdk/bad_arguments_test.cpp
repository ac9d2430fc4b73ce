// Every export, given handles the library never made or already deleted,
// and texts of every shape: refused with a negative code (or NULL), never
// a crash.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <type_traits>
#include <vector>

#include "QZSim.h"
#include "core/calls/export_table.h"
#include "sim_test_support.h"

using namespace orvane::sim::testing;

namespace {

// One row of the table below. Results are widened to int64_t so that error codes and text pointers
// can be compared in one loop, and against the 64-bit result kept in the call record.
struct ExportCase {
    const char *name;
    // A plain function pointer, which a lambda converts to only without captures, so a row may use
    // its parameter h and constants but no local variables.
    int64_t (*call)(void *handle); // the handle in every handle position
    int64_t expected;
};

template <class R> int64_t as_int(R value) {
    if constexpr (std::is_pointer_v<R>) {
        return static_cast<int64_t>(reinterpret_cast<uintptr_t>(value));
    } else {
        return value;
    }
}

#define CASE(name, expected, ...)                                                                                      \
    {                                                                                                                  \
#name, [](void *h) { return as_int(name(__VA_ARGS__)); }, expected                                             \
    }

constexpr int64_t kNotFound = IPC_EC_DEV_NOT_FOUND;
// The four getters that return text have no room for an error code and refuse with NULL, which
// as_int turns into 0.
constexpr int64_t kNull = 0;

// Exports that take several handles get the same bad value in each position. A new export with a
// handle needs a row here, or the count check in the test below fails.
const ExportCase kExports[] = {
    CASE(SDKDeleteDevice, kNotFound, h),
    CASE(SDKInitDevice, kNotFound, h, "10.0.0.1", 80),
    CASE(SDKReqLogin, kNotFound, h, nullptr, nullptr, "user", "pw"),
    CASE(SDKReqConnectDev, kNotFound, h, nullptr, nullptr),
    CASE(SDKReqGetVideoPort, kNotFound, h, nullptr, nullptr),
    CASE(SDKReqGetClientID, kNotFound, h, nullptr, nullptr),
    CASE(SDKReqMotorStatus, kNotFound, h, nullptr, nullptr, -1),
    CASE(SDKReqMotorMoveBy, kNotFound, h, nullptr, nullptr, 1, 1, -1),
    CASE(SDKReqMotorMoveTo, kNotFound, h, nullptr, nullptr, 1, 1, -1),
    CASE(SDKReqMotorMoveStep, kNotFound, h, nullptr, nullptr, 1, -1),
    CASE(SDKReqMotorMoveStop, kNotFound, h, nullptr, nullptr, -1),
    CASE(SDKReqMotorMoveZoom, kNotFound, h, nullptr, nullptr, 1, -1),
    CASE(SDKReqMotorMoveZoomTo, kNotFound, h, nullptr, nullptr, 2, -1),
    CASE(SDKDevGetVideoPort, kNotFound, h),
    CASE(SDKDevGetType, kNotFound, h),
    CASE(SDKDevGetAlias, kNull, h),
    CASE(SDKDevGetModel, kNull, h),
    CASE(SDKDevGetSoftwareVersion, kNull, h),
    CASE(SDKDevGetHardwareVersion, kNull, h),
    CASE(SDKDevIsSupportMotor, kNotFound, h, IPC_DEV_LIST_TYPE_ALL, 0),
    CASE(SDKDevIsSupportPTZ, kNotFound, h, IPC_DEV_LIST_TYPE_ALL, 0),
    CASE(SDKDevIsSupportCalibrate, kNotFound, h, IPC_DEV_LIST_TYPE_ALL, 0),
    CASE(SDKDevIsSupportLensMask, kNotFound, h, IPC_DEV_LIST_TYPE_ALL, 0),
    CASE(SDKDevIsSupportManualAlarm, kNotFound, h, IPC_DEV_LIST_TYPE_ALL, 0),
    CASE(SDKDeletePlayer, kNotFound, h),
    CASE(SDKPlayerStartPreview, kNotFound, h, h, 0, QZPLAYER_PLAY_QUALITY_VGA, h),
    CASE(SDKPlayerStopPreview, kNotFound, h),
    CASE(SDKPlayerStartPlayback, kNotFound, h, h, 1, 0, QZPLAYER_PLAYBACK_EVENT_TIMING, 0, 100, h),
    CASE(SDKPlayerStopPlayback, kNotFound, h),
    CASE(SDKPlayerPause, kNotFound, h),
    CASE(SDKPlayerResume, kNotFound, h),
    CASE(SDKPlayerSeek, kNotFound, h, INT64_MAX),
    CASE(SDKPlayerSnapshot, kNotFound, h, "/tmp/x.jpg"),
    CASE(SDKPlayerStartRecord, kNotFound, h, "/tmp/x.avi"),
    CASE(SDKPlayerStopRecord, kNotFound, h),
    CASE(SDKPlayerChangeQuality, kNotFound, h, QZPLAYER_PLAY_QUALITY_HD),
    CASE(SDKPlayerResize, kNotFound, h),
};

#undef CASE

class BadArgumentsTest : public SimTest {};

TEST_F(BadArgumentsTest, EveryExportWithAHandleRefusesBadOnes) {
    // The exports without a handle argument are the app requests,
    // SDKCreateDevice and SDKCreatePlayer, covered elsewhere.
    ASSERT_EQ(std::size(kExports) + 4, orvane::sim::kExportCount);
    ASSERT_GT(SDKAppReqStart(nullptr, nullptr, 1), 0); // so requests get as far as the handle
    void *deleted = SDKCreateDevice();
    ASSERT_EQ(SDKInitDevice(deleted, "10.0.0.1", 80), 0);
    ASSERT_EQ(SDKDeleteDevice(deleted), 0);
    void *deleted_player = SDKCreatePlayer(PLAYER_CALLBACK_CONTEXT{});
    ASSERT_EQ(SDKDeletePlayer(deleted_player), 0);
    QZSim_Reset(); // count only the calls below
    const std::vector<std::pair<const char *, void *>> handles = {
        {"NULL", nullptr},
        {"made up", reinterpret_cast<void *>(0x1234)},
        {"deleted device", deleted},
        {"deleted player", deleted_player},
        {"all ones", reinterpret_cast<void *>(UINTPTR_MAX)},
    };
    for (const ExportCase &c : kExports) {
        ASSERT_TRUE(orvane::sim::find_export(c.name)) << c.name;
        for (const auto &[label, handle] : handles) {
            EXPECT_EQ(c.call(handle), c.expected) << c.name << " with a " << label << " handle";
        }
        EXPECT_EQ(QZSim_CallCount(c.name), static_cast<int64_t>(handles.size())) << c.name;
        EXPECT_EQ(last_call(c.name).result, c.expected) << c.name;
    }
    EXPECT_EQ(QZSim_PendingCount(), 0);
}

TEST_F(BadArgumentsTest, ADeviceHandleIsNoPlayerHandle) {
    void *device = SDKCreateDevice();
    EXPECT_EQ(SDKDeletePlayer(device), IPC_EC_DEV_NOT_FOUND);
    EXPECT_EQ(SDKPlayerStartPreview(device, device, 0, QZPLAYER_PLAY_QUALITY_VGA, nullptr), IPC_EC_DEV_NOT_FOUND);
    // The device can still be deleted normally, so the refused player calls left it intact.
    EXPECT_EQ(SDKDeleteDevice(device), IPC_EC_OK);
}

// Only the handle decides the outcome: each of the 25 pairs of user and password, NULL and invalid
// UTF-8 included, is accepted with the live device and refused with a NULL one.
TEST_F(BadArgumentsTest, TextsOfAnyShapeAreSafe) {
    ASSERT_GT(SDKAppReqStart(nullptr, nullptr, 1), 0);
    void *device = SDKCreateDevice();
    ASSERT_EQ(SDKInitDevice(device, "10.0.0.1", 80), 0);
    // 4 << 20 is 4194304 characters.
    const std::string huge(4 << 20, 'u');
    const char *texts[] = {nullptr, "", "\xff\xfe\xfd", "\xc3", huge.c_str()};
    QZSim_SetLatencyMs(0); // let the copies of the huge texts go soon
    for (const char *user : texts) {
        for (const char *password : texts) {
            EXPECT_GT(SDKReqLogin(device, nullptr, nullptr, user, password), 0);
            EXPECT_LT(SDKReqLogin(nullptr, nullptr, nullptr, user, password), 0);
        }
        EXPECT_LT(SDKPlayerSnapshot(nullptr, user), 0);
        EXPECT_LT(SDKPlayerStartRecord(nullptr, user), 0);
    }
    // The last login recorded is the refused one with the huge text as both user and password.
    // Entry 1 is the password, and its full length must be there.
    EXPECT_EQ(last_call("SDKReqLogin").strs[1].length, static_cast<int32_t>(huge.size()));
    EXPECT_EQ(SDKDeleteDevice(device), IPC_EC_OK);
}

} // namespace
