// Device contexts bound to the cameras of the tests' fleet (test_fleet.json),
// and requests made on them one answer at a time.
#ifndef SIMSDK_CAMERA_TEST_SUPPORT_H
#define SIMSDK_CAMERA_TEST_SUPPORT_H

#include <cstdint>
#include <functional>
#include <vector>

#include "QZSim.h"
#include "sim_test_support.h"

namespace orvane::sim::testing {

struct TestCamera {
    const char *address;
    int32_t port;
    const char *user;
    const char *password;
};

// As test_fleet.json has them.
inline constexpr TestCamera kDome{"192.0.2.10", 80, "operator", "dome-secret"};
inline constexpr TestCamera kFixed{"192.0.2.20", 80, "operator", "fixed-secret"};
inline constexpr TestCamera kRecorder{"nvr.sim.test", 8000, "admin", "nvr-secret"};
inline constexpr int32_t kRecorderChannels = 4;

// Makes one request on `device` with the given callback and context.
using Request = std::function<int32_t(void *device, SDKReqCallback callback, void *context)>;

Request login_request(const char *user, const char *password);

// A started app context, a short latency, and device contexts deleted after
// the test.
class CameraTest : public SimTest {
protected:
    void SetUp() override;
    void TearDown() override;

    void *bound_to(const char *address, int32_t port);
    void *bound_to(const TestCamera &camera) { return bound_to(camera.address, camera.port); }
    void *logged_in(const TestCamera &camera);
    void *connected(const TestCamera &camera);

    // Makes `request` on `device` and waits for its answer.
    Received answer(void *device, const Request &request);
    int32_t error_of(void *device, const Request &request) { return answer(device, request).response.mError; }

private:
    std::vector<void *> devices_;
};

} // namespace orvane::sim::testing

#endif
