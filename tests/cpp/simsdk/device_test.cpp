// Device contexts: handles, binding, and what deleting one does to its
// pending requests.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "QZSim.h"
#include "core/calls/call_recorder.h"
#include "core/requests/requests.h"
#include "core/runtime/simulator.h"
#include "sim_test_support.h"

using namespace orvane::sim::testing;

namespace {

class DeviceTest : public SimTest {
protected:
    void *ready_device() {
        void *device = SDKCreateDevice();
        EXPECT_EQ(SDKInitDevice(device, "10.1.2.3", 8080), 0);
        return device;
    }

    // A request on `device` answered only by a cancel, made the way the
    // device exports make theirs.
    int32_t pending_request(void *device) {
        return orvane::sim::start_request(orvane::sim::ExportId::SDKReqLogin, device, &AnswerLog::callback, context(),
                                          [] { return orvane::sim::kAnswerOk; });
    }
};

TEST_F(DeviceTest, HandlesAreUniqueAndDieWithTheirDevice) {
    const int32_t before = QZSim_DeviceCount();
    std::set<void *> seen;
    for (int i = 0; i < 1000; ++i) {
        void *device = SDKCreateDevice();
        ASSERT_NE(device, nullptr);
        ASSERT_TRUE(seen.insert(device).second) << "a handle was issued twice";
        ASSERT_EQ(QZSim_DeviceCount(), before + 1);
        ASSERT_EQ(SDKDeleteDevice(device), IPC_EC_OK);
        ASSERT_EQ(SDKDeleteDevice(device), IPC_EC_DEV_NOT_FOUND);
        ASSERT_EQ(SDKInitDevice(device, "10.0.0.1", 80), IPC_EC_DEV_NOT_FOUND);
    }
    EXPECT_EQ(QZSim_DeviceCount(), before);
}

TEST_F(DeviceTest, InitCopiesTheAddressAndReinitRebinds) {
    void *device = SDKCreateDevice();
    char address[] = "cam-1.example";
    ASSERT_EQ(SDKInitDevice(device, address, 80), 0);
    std::memset(address, 'x', sizeof address - 1);
    auto bound = [&] {
        orvane::sim::Simulator &sim = orvane::sim::simulator();
        std::lock_guard<std::mutex> lock(sim.mutex);
        const auto record = sim.devices.find(device);
        return std::make_pair(record->address, record->port);
    };
    EXPECT_EQ(bound(), std::make_pair(std::string("cam-1.example"), 80));
    ASSERT_EQ(SDKInitDevice(device, "::1", 554), 0);
    EXPECT_EQ(bound(), std::make_pair(std::string("::1"), 554));
    // A refused address leaves the binding as it was.
    ASSERT_EQ(SDKInitDevice(device, "not an address", 80), IPC_EC_GENERAL);
    EXPECT_EQ(bound(), std::make_pair(std::string("::1"), 554));
    SDKDeleteDevice(device);
}

// Refused before they start, with no answer: app not started, unknown
// device, device not initialised.
TEST_F(DeviceTest, RequestsNeedAStartedAppAndAnInitialisedDevice) {
    void *fresh = SDKCreateDevice();
    void *ready = ready_device();
    EXPECT_EQ(SDKReqConnectDev(ready, nullptr, nullptr), IPC_EC_GENERAL);
    ASSERT_GT(SDKAppReqStart(nullptr, nullptr, 1), 0);
    EXPECT_EQ(SDKReqConnectDev(nullptr, nullptr, nullptr), IPC_EC_DEV_NOT_FOUND);
    EXPECT_EQ(SDKReqConnectDev(fresh, nullptr, nullptr), IPC_EC_GENERAL);
    EXPECT_EQ(QZSim_PendingCount(), 0);
    EXPECT_GT(SDKReqConnectDev(ready, nullptr, nullptr), 0);
    SDKDeleteDevice(fresh);
    SDKDeleteDevice(ready);
}

TEST_F(DeviceTest, DeleteCancelsItsPendingRequestsAfterReturning) {
    ASSERT_GT(SDKAppReqStart(nullptr, nullptr, 1), 0);
    QZSim_SetLatencyMs(kNeverMs);
    void *doomed = ready_device();
    void *other = ready_device();
    const int32_t first = pending_request(doomed);
    const int32_t second = pending_request(doomed);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    ASSERT_GT(pending_request(other), 0);
    std::atomic<int> before_return{0};
    log.on_answer([&](const Received &) {
        if (last_call("SDKDeleteDevice").result == orvane::sim::kResultPending)
            ++before_return;
    });

    ASSERT_EQ(SDKDeleteDevice(doomed), IPC_EC_OK);
    ASSERT_TRUE(log.wait_for(2));
    const auto answers = log.all();
    for (const Received &answer : answers) {
        EXPECT_EQ(answer.device, doomed);
        EXPECT_EQ(answer.response.mError, IPC_EC_CANCELED);
        EXPECT_EQ(answer.request_type, QZSIM_REQ_LOGIN);
        EXPECT_NE(answer.thread, std::this_thread::get_id());
    }
    EXPECT_EQ(answers[0].response.mReqID, first);
    EXPECT_EQ(answers[1].response.mReqID, second);
    EXPECT_EQ(before_return.load(), 0);
    // The other device's request waits on (once the cancels' callbacks return).
    EXPECT_TRUE(eventually([] { return QZSim_PendingCount() == 1; }));
    SDKDeleteDevice(other);
    EXPECT_TRUE(log.wait_for(3)); // before the hook's counter goes away
}

// A callback on a device's lane may delete that device: the delete must not
// wait for the very task it runs in.
TEST_F(DeviceTest, ACallbackMayDeleteItsOwnDevice) {
    ASSERT_GT(SDKAppReqStart(nullptr, nullptr, 1), 0);
    QZSim_SetLatencyMs(0);
    void *device = ready_device();
    std::atomic<int32_t> deleted{1};
    log.on_answer([&](const Received &answer) { deleted = SDKDeleteDevice(answer.device); });
    ASSERT_GT(pending_request(device), 0);
    ASSERT_TRUE(eventually([&] { return deleted.load() != 1; }));
    EXPECT_EQ(deleted.load(), IPC_EC_OK);
}

// One device deleted among many with requests in flight: exactly its
// requests are cancelled, in their order; the others' answers still come
// from their own schedule, each once and in order.
TEST_F(DeviceTest, DeleteAmongManyCancelsExactlyItsOwnRequests) {
    ASSERT_GT(SDKAppReqStart(nullptr, nullptr, 1), 0);
    constexpr int kDevices = 8, kEach = 5, kDoomed = 3;
    std::vector<void *> devices;
    for (int d = 0; d < kDevices; ++d)
        devices.push_back(ready_device());
    std::map<void *, std::vector<int32_t>> made; // in the order made, their IDs interleaved
    for (int round = 0; round < kEach; ++round) {
        for (int d = 0; d < kDevices; ++d) {
            // The doomed device's requests are answered by nothing but the delete.
            QZSim_SetLatencyMs(d == kDoomed ? kNeverMs : 100);
            const int32_t request = pending_request(devices[d]);
            ASSERT_GT(request, 0);
            made[devices[d]].push_back(request);
        }
    }
    void *const doomed = devices[kDoomed];
    ASSERT_EQ(SDKDeleteDevice(doomed), IPC_EC_OK);

    ASSERT_TRUE(log.wait_for(kDevices * kEach));
    EXPECT_TRUE(eventually([] { return QZSim_PendingCount() == 0; }));
    std::map<void *, std::vector<int32_t>> answered;
    for (const Received &answer : log.all()) {
        answered[answer.device].push_back(answer.response.mReqID);
        EXPECT_EQ(answer.response.mError, answer.device == doomed ? IPC_EC_CANCELED : IPC_EC_OK)
            << "request " << answer.response.mReqID;
    }
    EXPECT_EQ(answered, made);
    EXPECT_EQ(log.size(), static_cast<std::size_t>(kDevices * kEach)) << "an answer came twice";
    for (void *device : devices)
        SDKDeleteDevice(device);
}

} // namespace
