// What the simulator's tests share: a log of request answers, waiting with
// a deadline, and a fixture that leaves the simulator as it found it.
#ifndef SIMSDK_TEST_SUPPORT_H
#define SIMSDK_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "QZSim.h"

namespace orvane::sim::testing {

// Long enough for a loaded two-core machine; only a fault takes this long.
inline constexpr std::chrono::milliseconds kWaitLimit{20000};
// Latency that no test outlives: its answers come only from a cancel.
inline constexpr int32_t kNeverMs = 600000;

struct Received {
    void *device;
    IPC_REQ_RESPONSE response;
    int32_t request_type;
    void *context;
    std::thread::id thread;
};

class AnswerLog {
public:
    // Pass as pCallback with this log as pContext.
    static void callback(void *device, IPC_REQ_RESPONSE response, int32_t request_type, void *context);

    // Runs inside the callback, on the delivering thread, before the answer
    // is logged: a test that waits for the answer also waits for the hook.
    void on_answer(std::function<void(const Received &)> hook);

    bool wait_for(std::size_t count, std::chrono::milliseconds limit = kWaitLimit);
    // The answer to `request`, once it has come.
    std::optional<Received> wait_for_request(int32_t request, std::chrono::milliseconds limit = kWaitLimit);
    std::vector<Received> all() const;
    std::size_t size() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable grew_;
    std::vector<Received> received_;
    std::function<void(const Received &)> hook_;
};

// Ends the test program with a report when what it guards does not finish
// within `limit`: a hang is the fault such a test catches, and a hung test
// would report nothing. The report names what each noted thread was doing.
class Watchdog {
public:
    explicit Watchdog(std::string what, std::chrono::milliseconds limit = kWaitLimit);
    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;
    ~Watchdog();

    // What the calling thread does from now on, for the report.
    static void note(const std::string &doing);

private:
    std::mutex mutex_;
    std::condition_variable finished_;
    bool done_ = false;
    std::thread thread_;
};

// Polls `done` until it holds or `limit` passes.
bool eventually(const std::function<bool()> &done, std::chrono::milliseconds limit = kWaitLimit);

// Stops the app context and forgets settings after every test, while its
// answer log is still alive.
class SimTest : public ::testing::Test {
protected:
    void TearDown() override;
    void *context() { return &log; }

    AnswerLog log;
};

QZSimCall last_call(const char *export_name);

// Lower-case hexadecimal of `size` bytes, as digests are published.
std::string hex(const uint8_t *bytes, std::size_t size);

void set_environment(const char *name, const std::string &value);

// Points QZSIM_FLEET at the tests' own fleet (test_fleet.json), which every
// start loads unless a test points it elsewhere; done before any test runs.
void use_test_fleet();

} // namespace orvane::sim::testing

#endif
