// Under concurrent starts, stops, device churn and a camera going offline
// and back, every accepted request is answered exactly once, and nothing
// else is answered.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "QZSim.h"
#include "camera_test_support.h"
#include "core/calls/export_table.h"
#include "core/requests/requests.h"
#include "sim_test_support.h"

using namespace orvane::sim::testing;

namespace {

// Eight threads make random SDK calls and note each positive request ID they get back, while one
// shared Tally, passed as the callback context, counts answers by request ID under its mutex.
// After the join, a synchronous stop and a wait for idle come before the two records are compared.
// IDs must be unique across the threads, each must have one answer, and the tally must hold no
// other ID. The seeds are fixed, so a thread repeats its choices from run to run, but not how the
// threads interleave.
struct Tally {
    std::mutex mutex;
    std::map<int32_t, int> answers; // request ID -> times answered

    static void callback(void *, IPC_REQ_RESPONSE response, int32_t, void *context) {
        auto *self = static_cast<Tally *>(context);
        std::lock_guard<std::mutex> lock(self->mutex);
        ++self->answers[response.mReqID];
    }
};

class ExactlyOnceTest : public SimTest {};

TEST_F(ExactlyOnceTest, UnderConcurrentStartsStopsDeviceChurnAndOffline) {
    Tally tally;
    QZSim_SetLatencyMs(1);
    constexpr int kThreads = 8;
    constexpr int kRounds = 300;
    // One list per thread, and the outer vector is sized before the threads start and never
    // resized, so the lists need no lock.
    std::vector<std::vector<int32_t>> accepted(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 random(static_cast<unsigned>(t));
            // Null until this thread first draws case 2, so the request cases also run with a null
            // handle.
            void *device = nullptr;
            auto keep = [&](int32_t request) {
                // A value of zero or below is a refusal; an answer under an ID that was not kept
                // here fails the size check at the end.
                if (request > 0)
                    accepted[t].push_back(request);
            };
            for (int round = 0; round < kRounds; ++round) {
                void *cb_context = &tally;
                const SDKReqCallback cb = &Tally::callback;
                switch (random() % 10) {
                case 0:
                    keep(SDKAppReqStart(cb, cb_context, static_cast<int32_t>(random() % 2)));
                    break;
                case 1:
                    keep(SDKAppReqStop(cb, cb_context, static_cast<int32_t>(random() % 2)));
                    break;
                case 2:
                    // The old device may still have requests pending; their IDs stay in the list,
                    // so deleting the device must not lose or double their answers.
                    if (device != nullptr)
                        SDKDeleteDevice(device);
                    device = SDKCreateDevice();
                    SDKInitDevice(device, kDome.address, kDome.port);
                    break;
                case 3:
                    QZSim_SetDeviceOnline(kDome.address, kDome.port, static_cast<int32_t>(random() % 2));
                    break;
                case 4:
                    keep(SDKReqLogin(device, cb, cb_context, kDome.user, kDome.password));
                    break;
                case 5:
                    keep(SDKReqMotorMoveBy(device, cb, cb_context, 5, -5, -1));
                    break;
                case 6:
                    keep(SDKReqMotorStatus(device, cb, cb_context, -1));
                    break;
                case 7:
                    keep(SDKReqConnectDev(device, cb, cb_context));
                    break;
                case 8:
                    keep(SDKReqGetClientID(device, cb, cb_context));
                    break;
                default:
                    // Straight through the core's request path.
                    keep(orvane::sim::start_request(orvane::sim::ExportId::SDKReqGetVideoPort, device, cb, cb_context,
                                                    [] { return orvane::sim::kAnswerOk; }));
                    break;
                }
            }
            if (device != nullptr)
                SDKDeleteDevice(device);
        });
    }
    for (auto &thread : threads)
        thread.join();
    SDKAppReqStop(nullptr, nullptr, 1);
    ASSERT_EQ(QZSim_WaitIdle(static_cast<int32_t>(kWaitLimit.count())), 0);

    // The set drops duplicates and the sum does not: if two threads both got ID 7, the set is one
    // smaller than the total.
    std::set<int32_t> all_accepted;
    for (const auto &ids : accepted)
        all_accepted.insert(ids.begin(), ids.end());
    std::size_t total = 0;
    for (const auto &ids : accepted)
        total += ids.size();
    ASSERT_EQ(all_accepted.size(), total) << "a request ID was handed out twice";
    ASSERT_GT(total, 0u);

    std::lock_guard<std::mutex> lock(tally.mutex);
    for (int32_t request : all_accepted)
        EXPECT_EQ(tally.answers[request], 1) << "request " << request;
    // The loop above has inserted a zero entry for an accepted ID without an answer, so the sizes
    // can differ only through IDs that were answered but never accepted.
    EXPECT_EQ(tally.answers.size(), all_accepted.size()) << "an answer for a request never accepted";
    EXPECT_EQ(QZSim_PendingCount(), 0);
}

} // namespace
