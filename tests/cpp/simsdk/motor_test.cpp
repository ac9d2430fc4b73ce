// Motors: how an axis moves over time, and the motor requests on the tests'
// fleet (a fast PTZ dome, a fixed camera, an NVR whose channel 0 has a slow
// zoom and channel 1 slow pan and tilt motors without zoom).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

#include "QZSim.h"
#include "camera_test_support.h"
#include "core/devices/motion.h"

using namespace orvane::sim::testing;

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// One reading of the three motors of a channel. It is compared as a whole, so a wait for a target
// ends only when a single reading has pan, tilt and zoom right together.
struct Position {
    int32_t pan, tilt, zoom;
    bool operator==(const Position &other) const {
        return pan == other.pan && tilt == other.tilt && zoom == other.zoom;
    }
};

std::ostream &operator<<(std::ostream &out, const Position &p) {
    return out << "(" << p.pan << ", " << p.tilt << ", " << p.zoom << ")";
}

// The check is an EXPECT because gtest's ASSERT macros return without a value and so can't be used
// in a function that returns one. A refused call therefore fails the test but still hands a
// Position back.
Position position_of(void *device, int32_t channel) {
    Position p{};
    EXPECT_EQ(QZSim_GetMotorPosition(device, channel, &p.pan, &p.tilt, &p.zoom), 0);
    return p;
}

// Builds a request without sending it: the lambda copies the arguments, and the call happens when
// error_of() or answer() supplies the device, callback and context. The copies let a request sit
// in a table of cases until its turn.
Request move_to(int32_t x, int32_t y, int32_t channel = -1) {
    return [=](void *d, SDKReqCallback cb, void *cx) { return SDKReqMotorMoveTo(d, cb, cx, x, y, channel); };
}
Request move_by(int32_t x, int32_t y, int32_t channel = -1) {
    return [=](void *d, SDKReqCallback cb, void *cx) { return SDKReqMotorMoveBy(d, cb, cx, x, y, channel); };
}
Request step(int32_t direction, int32_t channel = -1) {
    return [=](void *d, SDKReqCallback cb, void *cx) { return SDKReqMotorMoveStep(d, cb, cx, direction, channel); };
}
Request stop(int32_t channel = -1) {
    return [=](void *d, SDKReqCallback cb, void *cx) { return SDKReqMotorMoveStop(d, cb, cx, channel); };
}
Request status(int32_t channel = -1) {
    return [=](void *d, SDKReqCallback cb, void *cx) { return SDKReqMotorStatus(d, cb, cx, channel); };
}
// Here 1 runs the zoom towards the upper end of its range and -1 towards the lower. It keeps going
// until it gets there or stop() is sent.
Request zoom(int32_t direction, int32_t channel = -1) {
    return [=](void *d, SDKReqCallback cb, void *cx) { return SDKReqMotorMoveZoom(d, cb, cx, direction, channel); };
}
// Despite its name, the ratio is no magnification: 1 sends the dome's zoom to 20, the top of its
// range, and 0 to 1, the bottom. Other values are refused.
Request zoom_to(int32_t ratio, int32_t channel = -1) {
    return [=](void *d, SDKReqCallback cb, void *cx) { return SDKReqMotorMoveZoomTo(d, cb, cx, ratio, channel); };
}

class MotorTest : public CameraTest {
protected:
    // Waits for the channel's motors to get to `target`.
    void expect_reaches(void *device, Position target, int32_t channel = -1) {
        // The text after the macro is evaluated only on failure, so "stuck at" shows a fresh
        // reading taken after the wait gave up.
        EXPECT_TRUE(eventually([&] { return position_of(device, channel) == target; }))
            << "stuck at " << position_of(device, channel) << " on the way to " << target;
    }
};

TEST(AxisTest, MovesAtItsSpeedWithinItsRange) {
    // The axis is given the time with each call, so the test picks the instants itself and needs
    // no sleeping.
    const orvane::sim::Clock::time_point t0{};
    orvane::sim::Axis axis(orvane::sim::AxisSpec{-100, 100, 40}); // 40 units a second
    EXPECT_EQ(axis.position(t0), 0);
    // The 100 units left after clamping take 2.5 seconds at 40 a second. Half a second gives 20;
    // 2.499 seconds give 99.96, which reads as 99, so the axis reports its end only once it is
    // there.
    axis.move_to(1000, t0); // clamped to 100
    EXPECT_TRUE(axis.moving(t0));
    EXPECT_EQ(axis.position(t0 + milliseconds(500)), 20);
    EXPECT_EQ(axis.position(t0 + milliseconds(2499)), 99);
    EXPECT_EQ(axis.position(t0 + milliseconds(2500)), 100);
    EXPECT_FALSE(axis.moving(t0 + milliseconds(2500)));
    // A hundred years are about 3.15e18 nanoseconds, and 40 times that no longer fits in 64 bits.
    // The elapsed time must not be multiplied by the speed unchecked at such a scale.
    EXPECT_EQ(axis.position(t0 + std::chrono::hours(24 * 365 * 100)), 100) << "no overflow long after";

    // A new move starts from where the axis is; a stop keeps it there.
    axis.move_to(std::numeric_limits<int64_t>::min(), t0 + seconds(3));
    // The axis stood at 100 when this move began at 3 seconds, so one second later it is at 60.
    // The target has to be clamped to -100 before a distance is taken, as the lowest int64_t minus
    // 100 would overflow.
    EXPECT_EQ(axis.position(t0 + seconds(4)), 60);
    axis.stop(t0 + seconds(4));
    EXPECT_FALSE(axis.moving(t0 + seconds(4)));
    // Without the stop the axis would have got to -100 at 8 seconds, so a reading at 60 seconds
    // tells a real stop from a pause in reporting.
    EXPECT_EQ(axis.position(t0 + seconds(60)), 60);

    // At rest at 0, or at the range's end nearest to it.
    EXPECT_EQ(orvane::sim::Axis(orvane::sim::AxisSpec{5, 10, 1}).position(t0), 5);
    EXPECT_EQ(orvane::sim::Axis(orvane::sim::AxisSpec{-10, -5, 1}).position(t0), -5);
}

TEST_F(MotorTest, MoveToClampsAndMoveByIsRelative) {
    void *dome = logged_in(kDome);
    EXPECT_EQ(position_of(dome, -1), (Position{0, 0, 1}));
    EXPECT_EQ(error_of(dome, move_to(1000, -1000)), IPC_EC_OK);
    expect_reaches(dome, {180, -90, 1});
    // The wait before this gives the relative move a known base: 180 - 30 is 150 and -90 + 20 is
    // -70. Sent while the dome was still turning, it would have no fixed result to check.
    EXPECT_EQ(error_of(dome, move_by(-30, 20)), IPC_EC_OK);
    expect_reaches(dome, {150, -70, 1});
    // The extremes of the argument type must end at the range's limits, -180 and 90, and not wrap
    // round to some position inside.
    EXPECT_EQ(error_of(dome, move_by(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max())),
              IPC_EC_OK);
    expect_reaches(dome, {-180, 90, 1});
    // The motors are the camera's: another session sees and moves the same.
    void *other = logged_in(kDome);
    EXPECT_EQ(error_of(other, move_to(-10, 10)), IPC_EC_OK);
    expect_reaches(dome, {-10, 10, 1});
}

TEST_F(MotorTest, StepsFollowTheDirectionTable) {
    void *dome = logged_in(kDome);
    // The step size comes from the simulator, so the table holds signs only and stays right if the
    // size changes.
    const int kStep = orvane::sim::kStepDegrees;
    // The angle selects axes and signs, not proportions: 1, 45 and 89 all move pan and tilt by one
    // full step each. Only the exact multiples of 90 move a single axis, which is why their
    // neighbours are listed too.
    struct Case {
        int32_t direction;
        int pan, tilt; // +1 clockwise, -1 counter-clockwise
    } cases[] = {
        {0, 1, 0},    {1, 1, 1},     {45, 1, 1},    {89, 1, 1},   {90, 0, 1},   {91, -1, 1},  {179, -1, 1},
        {180, -1, 0}, {181, -1, -1}, {269, -1, -1}, {270, 0, -1}, {271, 1, -1}, {359, 1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("direction " + std::to_string(c.direction));
        // Steps are relative, so each case first goes back to the centre and waits there.
        // Otherwise one wrong step would shift the cases after it.
        ASSERT_EQ(error_of(dome, move_to(0, 0)), IPC_EC_OK);
        expect_reaches(dome, {0, 0, 1});
        const Received answer_of_step = answer(dome, step(c.direction));
        EXPECT_EQ(answer_of_step.response.mError, IPC_EC_OK);
        EXPECT_EQ(answer_of_step.request_type, QZSIM_REQ_MOTOR_MOVE_STEP);
        expect_reaches(dome, {c.pan * kStep, c.tilt * kStep, 1});
    }
    // -1 and 360 are the first values outside the range on either side. They are refused, not
    // wrapped to 359 and 0.
    for (int32_t direction : {-1, 360, std::numeric_limits<int32_t>::max()}) {
        EXPECT_EQ(error_of(dome, step(direction)), IPC_EC_RVAL) << direction;
    }
}

// On motors slow enough that no test outlives their moves.
TEST_F(MotorTest, MovesTakeTimeAndAStopHoldsThemWhereTheyAre) {
    void *recorder = logged_in(kRecorder);
    const Position start = position_of(recorder, 1);
    ASSERT_EQ(start, (Position{0, 0, 0})) << "a channel without zoom reports zoom 0";
    EXPECT_EQ(answer(recorder, status(1)).response.mRval, 0);
    ASSERT_EQ(error_of(recorder, move_to(350, 60, 1)), IPC_EC_OK);
    // The status comes back as a bit mask in mRval, with zero for motors at rest. Both bits are
    // expected at once, as neither axis can have covered its distance yet.
    const Received moving = answer(recorder, status(1));
    EXPECT_EQ(moving.response.mError, IPC_EC_OK);
    EXPECT_EQ(moving.request_type, QZSIM_REQ_MOTOR_STATUS);
    EXPECT_EQ(moving.response.mRval, QZSIM_MOTOR_PAN_MOVING | QZSIM_MOTOR_TILT_MOVING);
    // Waiting for at least one degree before the stop makes sure that it catches a motor under way
    // and not one that has yet to leave 0.
    EXPECT_TRUE(eventually([&] { return position_of(recorder, 1).pan >= 1; })) << "the position advances with time";

    ASSERT_EQ(error_of(recorder, stop(1)), IPC_EC_OK);
    // Read only after the stop was answered. The status request that follows puts some time
    // between the two readings, so a motor still turning could show up as a difference.
    const Position held = position_of(recorder, 1);
    EXPECT_EQ(answer(recorder, status(1)).response.mRval, 0);
    EXPECT_EQ(position_of(recorder, 1), held);
    // Being short of both targets shows that the stop ended the move, and not that the motors had
    // arrived.
    EXPECT_LT(held.pan, 350);
    EXPECT_LT(held.tilt, 60);

    // The zoom of channel 0 is as slow.
    ASSERT_EQ(error_of(recorder, zoom(1, 0)), IPC_EC_OK);
    // The whole mask is compared, so a zoom that also set the pan or tilt bit would fail here.
    EXPECT_EQ(answer(recorder, status(0)).response.mRval, QZSIM_MOTOR_ZOOM_MOVING);
    ASSERT_EQ(error_of(recorder, stop(0)), IPC_EC_OK);
    EXPECT_EQ(answer(recorder, status(0)).response.mRval, 0);
    EXPECT_LT(position_of(recorder, 0).zoom, 10);
}

TEST_F(MotorTest, ZoomOnAPtzChannelOnly) {
    void *dome = logged_in(kDome);
    ASSERT_EQ(error_of(dome, zoom(1)), IPC_EC_OK);
    expect_reaches(dome, {0, 0, 20});
    ASSERT_EQ(error_of(dome, zoom(-1)), IPC_EC_OK);
    expect_reaches(dome, {0, 0, 1});
    // The dome has just been brought back to 1, so getting to 20 is the work of zoom_to() and not
    // left over from the zoom(1) above.
    ASSERT_EQ(error_of(dome, zoom_to(1)), IPC_EC_OK);
    expect_reaches(dome, {0, 0, 20});
    ASSERT_EQ(error_of(dome, zoom_to(0)), IPC_EC_OK);
    expect_reaches(dome, {0, 0, 1});
    // The two requests accept different values: 0 is refused as a direction but valid for
    // zoom_to(), while -1 is the reverse.
    for (int32_t value : {0, 2, -2})
        EXPECT_EQ(error_of(dome, zoom(value)), IPC_EC_RVAL) << value;
    for (int32_t value : {2, -1, 100})
        EXPECT_EQ(error_of(dome, zoom_to(value)), IPC_EC_RVAL) << value;

    void *fixed = logged_in(kFixed);
    EXPECT_EQ(error_of(fixed, zoom(1)), IPC_EC_NOT_SUPPORTED);
    EXPECT_EQ(error_of(fixed, zoom_to(1)), IPC_EC_NOT_SUPPORTED);
    void *recorder = logged_in(kRecorder);
    EXPECT_EQ(error_of(recorder, zoom(1, 1)), IPC_EC_NOT_SUPPORTED) << "motors, but no zoom";
    EXPECT_EQ(error_of(recorder, zoom_to(1, 1)), IPC_EC_NOT_SUPPORTED);
}

TEST_F(MotorTest, ChannelsAndCapabilitiesAreCheckedInOrder) {
    void *dome = logged_in(kDome);
    void *fixed = logged_in(kFixed);
    void *recorder = logged_in(kRecorder);
    // Several cases are wrong in two ways, and the answer tells which check comes first: channel,
    // then capability, then argument. On the fixed camera stop(0) gives IPC_EC_RVAL for its
    // channel, though there are no motors either, while step(400) gives IPC_EC_NOT_SUPPORTED
    // before its direction is looked at.
    struct Case {
        const char *label;
        void *device;
        Request request;
        int32_t expected;
    } cases[] = {
        {"an IPC has channel -1 only", dome, move_to(1, 1, 0), IPC_EC_RVAL},
        {"below -1", dome, status(-2), IPC_EC_RVAL},
        {"beyond the NVR's channels", recorder, move_by(1, 1, kRecorderChannels), IPC_EC_RVAL},
        {"zoom beyond the NVR's channels", recorder, zoom(1, kRecorderChannels), IPC_EC_RVAL},
        {"the channel before its capability", fixed, stop(0), IPC_EC_RVAL},
        {"NVR channel without motors", recorder, move_to(1, 1, 2), IPC_EC_NOT_SUPPORTED},
        {"status without motors", recorder, status(3), IPC_EC_NOT_SUPPORTED},
        {"the recorder itself", recorder, stop(-1), IPC_EC_NOT_SUPPORTED},
        {"fixed camera", fixed, move_to(1, 1), IPC_EC_NOT_SUPPORTED},
        {"the capability before the argument", fixed, step(400), IPC_EC_NOT_SUPPORTED},
        {"NVR channel with motors", recorder, move_to(1, 1, 0), IPC_EC_OK},
    };
    for (const Case &c : cases) {
        const Received got = answer(c.device, c.request);
        EXPECT_EQ(got.response.mError, c.expected) << c.label;
        EXPECT_EQ(got.response.mRval, 0) << c.label;
    }

    // The inspection export refuses what has no motors; it needs no log-in.
    int32_t pan = 0;
    EXPECT_EQ(QZSim_GetMotorPosition(fixed, -1, &pan, nullptr, nullptr), -1);
    EXPECT_EQ(QZSim_GetMotorPosition(recorder, 2, &pan, nullptr, nullptr), -1);
    EXPECT_EQ(QZSim_GetMotorPosition(recorder, kRecorderChannels, &pan, nullptr, nullptr), -1);
    EXPECT_EQ(QZSim_GetMotorPosition(nullptr, -1, &pan, nullptr, nullptr), -1);
    EXPECT_EQ(QZSim_GetMotorPosition(bound_to("192.0.2.99", 80), -1, &pan, nullptr, nullptr), -1);
    // The device is only bound here, not logged in. A caller may pass null for each position it
    // doesn't want, even for all three, and the call still succeeds.
    EXPECT_EQ(QZSim_GetMotorPosition(bound_to(kDome), -1, nullptr, nullptr, nullptr), 0);
}

} // namespace
