// Log-in, connection, video port and client ID against the tests' fleet,
// and what a camera going offline does to them.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>

#include "QZSim.h"
#include "camera_test_support.h"

using namespace orvane::sim::testing;

namespace {

class DeviceRequestsTest : public CameraTest {};

// Every request but the log-in, on channel -1 where it takes one.
const std::pair<const char *, Request> kSessionRequests[] = {
    {"SDKReqConnectDev", SDKReqConnectDev},
    {"SDKReqGetVideoPort", SDKReqGetVideoPort},
    {"SDKReqGetClientID", SDKReqGetClientID},
    {"SDKReqMotorStatus", [](void *d, SDKReqCallback cb, void *cx) { return SDKReqMotorStatus(d, cb, cx, -1); }},
    {"SDKReqMotorMoveBy", [](void *d, SDKReqCallback cb, void *cx) { return SDKReqMotorMoveBy(d, cb, cx, 1, 1, -1); }},
    {"SDKReqMotorMoveTo", [](void *d, SDKReqCallback cb, void *cx) { return SDKReqMotorMoveTo(d, cb, cx, 1, 1, -1); }},
    {"SDKReqMotorMoveStep", [](void *d, SDKReqCallback cb, void *cx) { return SDKReqMotorMoveStep(d, cb, cx, 0, -1); }},
    {"SDKReqMotorMoveStop", [](void *d, SDKReqCallback cb, void *cx) { return SDKReqMotorMoveStop(d, cb, cx, -1); }},
    {"SDKReqMotorMoveZoom", [](void *d, SDKReqCallback cb, void *cx) { return SDKReqMotorMoveZoom(d, cb, cx, 1, -1); }},
    {"SDKReqMotorMoveZoomTo",
     [](void *d, SDKReqCallback cb, void *cx) { return SDKReqMotorMoveZoomTo(d, cb, cx, 1, -1); }},
};

// Each case gets a context of its own, so no session carries over from one log-in to the next.
// User and password must match exactly, in case and in length, and NULL for either is answered
// like a wrong one. mRval stays 0 whether the log-in succeeds or fails; only mError tells them
// apart.
TEST_F(DeviceRequestsTest, LogInMatrix) {
    constexpr int32_t kLatencyMs = 10;
    QZSim_SetLatencyMs(kLatencyMs);
    struct Case {
        const char *label;
        const char *address;
        int32_t port;
        const char *user;
        const char *password;
        int32_t expected;
    } cases[] = {
        {"right credentials", kDome.address, kDome.port, kDome.user, kDome.password, IPC_EC_OK},
        {"an NVR's credentials", kRecorder.address, kRecorder.port, kRecorder.user, kRecorder.password, IPC_EC_OK},
        {"wrong user", kDome.address, kDome.port, "admin", kDome.password, IPC_EC_PERMISSION},
        {"user in other case", kDome.address, kDome.port, "Operator", kDome.password, IPC_EC_PERMISSION},
        {"wrong password", kDome.address, kDome.port, kDome.user, "dome-secreT", IPC_EC_PERMISSION},
        {"password cut short", kDome.address, kDome.port, kDome.user, "dome-secre", IPC_EC_PERMISSION},
        {"password too long", kDome.address, kDome.port, kDome.user, "dome-secret ", IPC_EC_PERMISSION},
        {"another camera's password", kDome.address, kDome.port, kDome.user, kFixed.password, IPC_EC_PERMISSION},
        {"NULL password", kDome.address, kDome.port, kDome.user, nullptr, IPC_EC_PERMISSION},
        {"NULL user", kDome.address, kDome.port, nullptr, kDome.password, IPC_EC_PERMISSION},
        {"unknown address", "192.0.2.99", 80, kDome.user, kDome.password, IPC_EC_TIMEOUT},
        {"known address, other port", kDome.address, 8080, kDome.user, kDome.password, IPC_EC_TIMEOUT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        void *device = bound_to(c.address, c.port);
        const auto asked = std::chrono::steady_clock::now();
        const Received got = answer(device, login_request(c.user, c.password));
        EXPECT_EQ(got.response.mError, c.expected);
        EXPECT_EQ(got.response.mRval, 0);
        EXPECT_EQ(got.request_type, QZSIM_REQ_LOGIN);
        EXPECT_EQ(got.device, device);
        // A camera that is not found is reported after five latencies at the earliest, here 5 * 10
        // = 50 ms. The clock was read before the request was made, so the measured time covers the
        // whole wait, and only its lower bound is checked because a busy machine can add to it.
        if (c.expected == IPC_EC_TIMEOUT) {
            EXPECT_GE(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(5 * kLatencyMs));
        }
    }
    // A camera of the fleet that is offline is told apart from one that is unknown: right
    // credentials get IPC_EC_NET_ERROR here, where a wrong address or port got IPC_EC_TIMEOUT.
    ASSERT_EQ(QZSim_SetDeviceOnline(kFixed.address, kFixed.port, 0), 0);
    EXPECT_EQ(error_of(bound_to(kFixed), login_request(kFixed.user, kFixed.password)), IPC_EC_NET_ERROR);
}

// Four ways to be without a session: no log-in tried, one refused, no such camera, and a session
// lost to a later refusal. The context on the unknown address is rejected as well, not timed out,
// so a missing session decides the answer ahead of a missing camera.
TEST_F(DeviceRequestsTest, EveryOtherRequestNeedsALogIn) {
    void *never = bound_to(kDome);
    void *refused = bound_to(kDome);
    ASSERT_EQ(error_of(refused, login_request(kDome.user, "wrong")), IPC_EC_PERMISSION);
    void *unknown = bound_to("192.0.2.99", 80);
    // A failed log-in ends the session before it too.
    void *lapsed = logged_in(kDome);
    ASSERT_EQ(error_of(lapsed, login_request(kDome.user, "wrong")), IPC_EC_PERMISSION);
    // Ten requests on four contexts make 40 answers. The contexts are reused throughout, so a
    // rejected request, the connect included, must not leave behind a state in which the next one
    // is accepted.
    for (const auto &[name, request] : kSessionRequests) {
        for (void *device : {never, refused, unknown, lapsed}) {
            EXPECT_EQ(error_of(device, request), IPC_EC_REJECTED) << name;
        }
    }
}

// Codes are injected by export name, so each name in the table has to be that of the export its
// request calls; with a mismatch the request would get its ordinary answer and the check would
// fail. The code is set again before each request.
TEST_F(DeviceRequestsTest, AnInjectedCodeReachesEveryRequestExport) {
    void *device = logged_in(kDome);
    std::vector<std::pair<const char *, Request>> requests(std::begin(kSessionRequests), std::end(kSessionRequests));
    // Added last, so whatever a failed log-in does to the session cannot affect the requests that
    // need one.
    requests.emplace_back("SDKReqLogin", login_request(kDome.user, kDome.password));
    for (const auto &[name, request] : requests) {
        ASSERT_EQ(QZSim_InjectAnswerCode(name, IPC_EC_AGAIN), 0);
        const Received got = answer(device, request);
        EXPECT_EQ(got.response.mError, IPC_EC_AGAIN) << name;
        EXPECT_EQ(got.response.mRval, 0) << name;
    }
}

TEST_F(DeviceRequestsTest, QueriesReportWhatTheConnectFetched) {
    // What the getters give when nothing has been fetched: -1 for the port, no type, NULL for the
    // texts and 0 for the capability. It is checked both before the first connect and after the
    // context is bound again.
    const auto expect_defaults = [](void *device) {
        EXPECT_EQ(SDKDevGetVideoPort(device), -1);
        EXPECT_EQ(SDKDevGetType(device), IPC_DEV_TYPE_NONE);
        EXPECT_EQ(SDKDevGetAlias(device), nullptr);
        EXPECT_EQ(SDKDevGetModel(device), nullptr);
        EXPECT_EQ(SDKDevGetSoftwareVersion(device), nullptr);
        EXPECT_EQ(SDKDevGetHardwareVersion(device), nullptr);
        EXPECT_EQ(SDKDevIsSupportManualAlarm(device, IPC_DEV_LIST_TYPE_ALL, -1), 0);
    };
    void *device = logged_in(kRecorder);
    expect_defaults(device); // logged in, not connected
    const Received connect = answer(device, SDKReqConnectDev);
    EXPECT_EQ(connect.response.mError, IPC_EC_OK);
    EXPECT_EQ(connect.response.mRval, 0);
    EXPECT_EQ(connect.request_type, QZSIM_REQ_CONNECT_DEV);
    EXPECT_EQ(SDKDevGetVideoPort(device), 8554);
    EXPECT_EQ(SDKDevGetType(device), IPC_DEV_TYPE_NVR);
    // The pointer is kept and read again after the session has ended and after a second connect,
    // so the text has to stay readable and unchanged where it is, not just be returned anew by the
    // getter.
    const char *alias = SDKDevGetAlias(device);
    ASSERT_NE(alias, nullptr);
    EXPECT_STREQ(alias, "Test recorder");
    EXPECT_STREQ(SDKDevGetModel(device), "TEST-NVR");
    EXPECT_STREQ(SDKDevGetSoftwareVersion(device), "3.0.0");
    EXPECT_STREQ(SDKDevGetHardwareVersion(device), "H3");

    // The texts outlive the session and a connect anew.
    ASSERT_EQ(QZSim_SetDeviceOnline(kRecorder.address, kRecorder.port, 0), 0);
    ASSERT_EQ(QZSim_SetDeviceOnline(kRecorder.address, kRecorder.port, 1), 0);
    EXPECT_STREQ(alias, "Test recorder");
    // Going offline ended the session, and without a new log-in the connect below would be
    // rejected.
    ASSERT_EQ(error_of(device, login_request(kRecorder.user, kRecorder.password)), IPC_EC_OK);
    ASSERT_EQ(error_of(device, SDKReqConnectDev), IPC_EC_OK);
    EXPECT_STREQ(alias, "Test recorder");
    EXPECT_EQ(SDKDevGetType(device), IPC_DEV_TYPE_NVR);

    EXPECT_EQ(SDKDevGetType(connected(kDome)), IPC_DEV_TYPE_IPC);
    // Binding anew forgets them.
    ASSERT_EQ(SDKInitDevice(device, kRecorder.address, kRecorder.port), IPC_EC_OK);
    // The address and port were the ones already bound, so binding resets the context even when
    // they do not change. The alias pointer is not read after that point.
    expect_defaults(device);
}

TEST_F(DeviceRequestsTest, CapabilityTestsConsultTheChannel) {
    using Test = int32_t (*)(void *, int32_t, int32_t);
    const Test tests[] = {SDKDevIsSupportMotor, SDKDevIsSupportPTZ, SDKDevIsSupportCalibrate, SDKDevIsSupportLensMask,
                          SDKDevIsSupportManualAlarm};
    void *dome = connected(kDome);
    void *fixed = connected(kFixed);
    void *recorder = connected(kRecorder);
    struct Case {
        void *device;
        int32_t channel;
        int32_t expected[5]; // motor, PTZ, calibrate, lens mask, manual alarm, as test_fleet.json has them
    } cases[] = {
        {dome, -1, {1, 1, 1, 0, 1}},    {fixed, -1, {0, 0, 0, 1, 0}},   {recorder, -1, {0, 0, 0, 0, 1}},
        {recorder, 0, {1, 1, 0, 1, 0}}, {recorder, 1, {1, 0, 1, 0, 0}}, {recorder, 2, {0, 0, 0, 1, 0}},
        {recorder, 3, {0, 0, 0, 0, 1}}, {recorder, 4, {0, 0, 0, 0, 0}}, {recorder, -2, {0, 0, 0, 0, 0}},
        {dome, 0, {0, 0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE("channel " + std::to_string(c.channel) + ", capability " + std::to_string(i));
            EXPECT_EQ(tests[i](c.device, IPC_DEV_LIST_TYPE_LOCAL, c.channel), c.expected[i]);
            EXPECT_EQ(tests[i](c.device, IPC_DEV_LIST_TYPE_ALL, c.channel), c.expected[i]);
            for (int32_t other : {int32_t{IPC_DEV_LIST_TYPE_INVALID}, int32_t{IPC_DEV_LIST_TYPE_REMOTE},
                                  int32_t{IPC_DEV_LIST_TYPE_DIRECT}, int32_t{IPC_DEV_LIST_TYPE_ONBOARD}, int32_t{99}}) {
                EXPECT_EQ(tests[i](c.device, other, c.channel), 0) << "list type " << other;
            }
        }
    }
}

// A log-in is enough for these two requests; no connect comes first. Their results arrive in
// mRval, unlike the port that SDKDevGetVideoPort reads from the context after a connect.
TEST_F(DeviceRequestsTest, VideoPortAndAClientIdPerSession) {
    void *dome = logged_in(kDome);
    const Received port = answer(dome, SDKReqGetVideoPort);
    EXPECT_EQ(port.response.mError, IPC_EC_OK);
    EXPECT_EQ(port.response.mRval, 554);
    EXPECT_EQ(port.request_type, QZSIM_REQ_GET_VIDEO_PORT);
    EXPECT_EQ(answer(logged_in(kFixed), SDKReqGetVideoPort).response.mRval, 10554);

    const Received first = answer(dome, SDKReqGetClientID);
    EXPECT_EQ(first.response.mError, IPC_EC_OK);
    EXPECT_EQ(first.request_type, QZSIM_REQ_GET_CLIENT_ID);
    // Collects one ID for each session; insert() reports false when an ID is already there.
    std::set<int32_t> seen{first.response.mRval};
    EXPECT_GT(first.response.mRval, 0);
    EXPECT_EQ(answer(dome, SDKReqGetClientID).response.mRval, first.response.mRval) << "same session, same ID";
    // A log-in anew, and other devices' sessions.
    ASSERT_EQ(error_of(dome, login_request(kDome.user, kDome.password)), IPC_EC_OK);
    // The list is built before the loop body first runs, so all three sessions are open when the
    // IDs are asked for, two of them on the same camera. The first context's session therefore has
    // to survive another context's log-in to that camera. With the ID taken earlier, four
    // different ones are expected.
    for (void *device : {dome, logged_in(kDome), logged_in(kRecorder)}) {
        const int32_t id = answer(device, SDKReqGetClientID).response.mRval;
        EXPECT_GT(id, 0);
        EXPECT_TRUE(seen.insert(id).second) << "a session got an earlier session's client ID";
    }
}

TEST_F(DeviceRequestsTest, OfflineFailsWhatIsInFlightAndEndsTheSessions) {
    void *dome = logged_in(kDome);
    void *other_session = logged_in(kDome);
    void *fixed = logged_in(kFixed);
    // Set only after the log-ins above, which have to be answered. From here on no request is
    // answered because its time is up, so the answers below can only come from the camera going
    // offline.
    QZSim_SetLatencyMs(kNeverMs);
    // Three contexts on one camera: two with an open session, and one whose log-in is itself still
    // in flight.
    const int32_t in_flight[] = {
        SDKReqGetVideoPort(dome, &AnswerLog::callback, context()),
        SDKReqMotorMoveTo(other_session, &AnswerLog::callback, context(), 10, 10, -1),
        SDKReqLogin(bound_to(kDome), &AnswerLog::callback, context(), kDome.user, kDome.password),
    };
    const int32_t elsewhere = SDKReqGetVideoPort(fixed, &AnswerLog::callback, context());
    ASSERT_GT(elsewhere, 0);

    ASSERT_EQ(QZSim_SetDeviceOnline(kDome.address, kDome.port, 0), 0);
    for (int32_t request : in_flight) {
        ASSERT_GT(request, 0);
        const auto got = log.wait_for_request(request);
        ASSERT_TRUE(got) << "request " << request;
        EXPECT_EQ(got->response.mError, IPC_EC_NET_ERROR);
    }
    // Four requests were made and three have failed, which leaves one. The count is polled because
    // a request can still be counted until its callback has returned.
    EXPECT_TRUE(eventually([] { return QZSim_PendingCount() == 1; })) << "the other camera's request waits on";
    EXPECT_FALSE(log.wait_for_request(elsewhere, std::chrono::milliseconds(0)));

    // Offline, requests fail at once, whatever the latency.
    EXPECT_EQ(error_of(dome, SDKReqGetClientID), IPC_EC_NET_ERROR);
    EXPECT_EQ(error_of(dome, login_request(kDome.user, kDome.password)), IPC_EC_NET_ERROR);

    // Back online: the sessions are gone.
    QZSim_SetLatencyMs(1);
    ASSERT_EQ(QZSim_SetDeviceOnline(kDome.address, kDome.port, 1), 0);
    EXPECT_EQ(error_of(dome, SDKReqGetVideoPort), IPC_EC_REJECTED);
    EXPECT_EQ(error_of(other_session, SDKReqGetVideoPort), IPC_EC_REJECTED);
    // The same context can be used again after a new log-in, without being bound anew.
    ASSERT_EQ(error_of(dome, login_request(kDome.user, kDome.password)), IPC_EC_OK);
    EXPECT_EQ(error_of(dome, SDKReqGetVideoPort), IPC_EC_OK);

    EXPECT_EQ(QZSim_SetDeviceOnline("192.0.2.99", 80, 0), -1);
    // A camera is found by address and port together, so the dome's address with port 80 + 1 = 81
    // is as unknown as an address outside the fleet.
    EXPECT_EQ(QZSim_SetDeviceOnline(kDome.address, kDome.port + 1, 0), -1);
    EXPECT_EQ(QZSim_SetDeviceOnline(nullptr, kDome.port, 0), -1);
}

// A request made while the camera was offline fails, even when the camera is
// back before the answer is due.
TEST_F(DeviceRequestsTest, ARequestMadeOfflineFailsAlthoughTheCameraReturns) {
    void *dome = logged_in(kDome);
    void *fresh = bound_to(kDome);
    ASSERT_EQ(QZSim_SetDeviceOnline(kDome.address, kDome.port, 0), 0);
    QZSim_SetLatencyMs(kNeverMs);
    const int32_t login = SDKReqLogin(fresh, &AnswerLog::callback, context(), kDome.user, kDome.password);
    ASSERT_GT(login, 0);
    // The latency would hold the answer back for good, so its arrival shows that the request
    // failed for being made offline. It is taken before the camera returns, which keeps the two
    // events in a fixed order.
    const auto got = log.wait_for_request(login);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->response.mError, IPC_EC_NET_ERROR);
    ASSERT_EQ(QZSim_SetDeviceOnline(kDome.address, kDome.port, 1), 0);
    QZSim_SetLatencyMs(1);
    // The failed log-in opened no session, and the earlier session of the other context did not
    // come back with the camera. Both are now rejected instead of getting a network error, as the
    // camera can be reached again.
    EXPECT_EQ(error_of(fresh, SDKReqGetVideoPort), IPC_EC_REJECTED);
    EXPECT_EQ(error_of(dome, SDKReqGetVideoPort), IPC_EC_REJECTED);
}

// A log-in in flight when the camera went offline failed: when its answer
// would have been due, the camera, back by then, must not carry it out.
TEST_F(DeviceRequestsTest, ARequestCutOffByOfflineIsNotCarriedOutLater) {
    void *device = bound_to(kDome);
    // Long enough for the camera to go offline and return while the log-in is in flight. The
    // log-in would be due 300 ms after it is made, and the request below, made later with the same
    // latency, is due after that. Had the log-in still been carried out, a session would be open
    // by then and the answer would be IPC_EC_OK.
    QZSim_SetLatencyMs(300);
    ASSERT_GT(SDKReqLogin(device, &AnswerLog::callback, context(), kDome.user, kDome.password), 0);
    ASSERT_EQ(QZSim_SetDeviceOnline(kDome.address, kDome.port, 0), 0);
    ASSERT_EQ(QZSim_SetDeviceOnline(kDome.address, kDome.port, 1), 0);
    // Due after the log-in's original time, on the same device: the log-in's
    // turn has come and gone when this is answered.
    EXPECT_EQ(error_of(device, SDKReqGetVideoPort), IPC_EC_REJECTED);
}

TEST_F(DeviceRequestsTest, DeletingOrStoppingCancelsCameraRequests) {
    void *dome = logged_in(kDome);
    void *doomed = logged_in(kDome);
    QZSim_SetLatencyMs(kNeverMs);
    // With this latency, only the delete can answer this request and only the stop the next one,
    // which is on a different context and has to outlast the delete.
    const int32_t cancelled_by_delete = SDKReqMotorMoveTo(doomed, &AnswerLog::callback, context(), 50, 50, -1);
    const int32_t cancelled_by_stop = SDKReqGetClientID(dome, &AnswerLog::callback, context());
    ASSERT_EQ(SDKDeleteDevice(doomed), IPC_EC_OK);
    // The cancel is delivered on another thread and may come after the delete has returned, so it
    // has to be waited for.
    const auto deleted = log.wait_for_request(cancelled_by_delete);
    ASSERT_TRUE(deleted);
    EXPECT_EQ(deleted->response.mError, IPC_EC_CANCELED);
    ASSERT_GT(SDKAppReqStop(nullptr, nullptr, 1), 0);
    // The stop was made with 1 as its last argument, which makes it synchronous, so the cancel
    // must already be logged when it returns. A zero wait fails if it comes any later.
    const auto stopped = log.wait_for_request(cancelled_by_stop, std::chrono::milliseconds(0));
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->response.mError, IPC_EC_CANCELED);
    // The stop was given no callback, so its own answer does not appear in this count. A request
    // answered twice would.
    EXPECT_EQ(log.size(), 4u) << "two log-ins and two cancels, nothing else";
}

} // namespace
