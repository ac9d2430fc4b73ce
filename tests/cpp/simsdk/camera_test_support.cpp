#include "camera_test_support.h"

namespace orvane::sim::testing {

// Keeps the pointers, not the texts, so both strings must outlive the returned request.
Request login_request(const char *user, const char *password) {
    return [user, password](void *device, SDKReqCallback callback, void *context) {
        return SDKReqLogin(device, callback, context, user, password);
    };
}

void CameraTest::SetUp() {
    ASSERT_GT(SDKAppReqStart(nullptr, nullptr, 1), 0);
    QZSim_SetLatencyMs(1);
}

void CameraTest::TearDown() {
    for (void *device : devices_)
        SDKDeleteDevice(device); // a test may have deleted it already
    SimTest::TearDown();
}

void *CameraTest::bound_to(const char *address, int32_t port) {
    void *device = SDKCreateDevice();
    EXPECT_NE(device, nullptr);
    // Remembered before it is bound, so a failed binding still gets cleaned up.
    devices_.push_back(device);
    EXPECT_EQ(SDKInitDevice(device, address, port), IPC_EC_OK);
    return device;
}

void *CameraTest::logged_in(const TestCamera &camera) {
    void *device = bound_to(camera);
    EXPECT_EQ(error_of(device, login_request(camera.user, camera.password)), IPC_EC_OK) << camera.address;
    return device;
}

void *CameraTest::connected(const TestCamera &camera) {
    void *device = logged_in(camera);
    EXPECT_EQ(error_of(device, SDKReqConnectDev), IPC_EC_OK) << camera.address;
    return device;
}

Received CameraTest::answer(void *device, const Request &request) {
    const int32_t id = request(device, &AnswerLog::callback, context());
    EXPECT_GT(id, 0);
    const std::optional<Received> received = log.wait_for_request(id);
    EXPECT_TRUE(received) << "no answer to request " << id;
    return received.value_or(Received{nullptr, IPC_REQ_RESPONSE{id, 1, 0}, 0, nullptr, {}});
}

} // namespace orvane::sim::testing
