// Under concurrent starts, stops and device churn, every accepted request
// is answered exactly once, and nothing else is answered.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "QZSim.h"
#include "core/export_table.h"
#include "core/requests.h"
#include "sim_test_support.h"

using namespace simtest;

namespace {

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

TEST_F(ExactlyOnceTest, UnderConcurrentStartsStopsAndDeviceChurn) {
    Tally tally;
    QZSim_SetLatencyMs(1);
    constexpr int kThreads = 8;
    constexpr int kRounds = 300;
    std::vector<std::vector<int32_t>> accepted(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 random(static_cast<unsigned>(t));
            void *device = nullptr;
            auto keep = [&](int32_t request) {
                if (request > 0) accepted[t].push_back(request);
            };
            for (int round = 0; round < kRounds; ++round) {
                switch (random() % 6) {
                case 0: keep(SDKAppReqStart(&Tally::callback, &tally, static_cast<int32_t>(random() % 2))); break;
                case 1: keep(SDKAppReqStop(&Tally::callback, &tally, static_cast<int32_t>(random() % 2))); break;
                case 2:
                    if (device != nullptr) SDKDeleteDevice(device);
                    device = SDKCreateDevice();
                    SDKInitDevice(device, "10.0.0.1", 80);
                    break;
                default:
                    // Device requests through the core, as the device
                    // exports will make them.
                    keep(qzsim::start_request(qzsim::ExportId::SDKReqLogin, device, &Tally::callback, &tally,
                                              [] { return qzsim::kAnswerOk; }));
                    break;
                }
            }
            if (device != nullptr) SDKDeleteDevice(device);
        });
    }
    for (auto &thread : threads) thread.join();
    SDKAppReqStop(nullptr, nullptr, 1);
    ASSERT_EQ(QZSim_WaitIdle(static_cast<int32_t>(kWaitLimit.count())), 0);

    std::set<int32_t> all_accepted;
    for (const auto &ids : accepted) all_accepted.insert(ids.begin(), ids.end());
    std::size_t total = 0;
    for (const auto &ids : accepted) total += ids.size();
    ASSERT_EQ(all_accepted.size(), total) << "a request ID was handed out twice";
    ASSERT_GT(total, 0u);

    std::lock_guard<std::mutex> lock(tally.mutex);
    for (int32_t request : all_accepted) EXPECT_EQ(tally.answers[request], 1) << "request " << request;
    EXPECT_EQ(tally.answers.size(), all_accepted.size()) << "an answer for a request never accepted";
    EXPECT_EQ(QZSim_PendingCount(), 0);
}

} // namespace
