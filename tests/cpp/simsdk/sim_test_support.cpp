#include "sim_test_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

namespace orvane::sim::testing {

void AnswerLog::callback(void *device, IPC_REQ_RESPONSE response, int32_t request_type, void *context) {
    auto *self = static_cast<AnswerLog *>(context);
    const Received received{device, response, request_type, context, std::this_thread::get_id()};
    std::function<void(const Received &)> hook;
    {
        std::lock_guard<std::mutex> lock(self->mutex_);
        hook = self->hook_;
    }
    if (hook)
        hook(received);
    {
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->received_.push_back(received);
    }
    self->grew_.notify_all();
}

void AnswerLog::on_answer(std::function<void(const Received &)> hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    hook_ = std::move(hook);
}

bool AnswerLog::wait_for(std::size_t count, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return grew_.wait_for(lock, limit, [&] { return received_.size() >= count; });
}

std::optional<Received> AnswerLog::wait_for_request(int32_t request, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    std::optional<Received> found;
    grew_.wait_for(lock, limit, [&] {
        const auto it = std::find_if(received_.begin(), received_.end(),
                                     [&](const Received &answer) { return answer.response.mReqID == request; });
        if (it != received_.end())
            found = *it;
        return found.has_value();
    });
    return found;
}

std::vector<Received> AnswerLog::all() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

std::size_t AnswerLog::size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_.size();
}

namespace {

struct ThreadNotes {
    std::mutex mutex;
    std::map<std::thread::id, std::string> doing;
};

ThreadNotes &notes() {
    // Never deleted, so a thread that notes something during program exit still finds a live
    // table.
    static ThreadNotes *const table = new ThreadNotes;
    return *table;
}

} // namespace

Watchdog::Watchdog(std::string what, std::chrono::milliseconds limit) {
    thread_ = std::thread([this, what = std::move(what), limit] {
        std::unique_lock<std::mutex> lock(mutex_);
        if (finished_.wait_for(lock, limit, [&] { return done_; }))
            return;
        std::ostringstream report;
        report << "watchdog: " << what << " did not finish within " << limit.count() << " ms; " << QZSim_ThreadCount()
               << " worker threads live\n";
        {
            std::lock_guard<std::mutex> noted(notes().mutex);
            for (const auto &[id, doing] : notes().doing)
                report << "  thread " << id << ": " << doing << "\n";
        }
        std::fputs(report.str().c_str(), stderr);
        std::fflush(stderr);
        std::abort();
    });
}

Watchdog::~Watchdog() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
    }
    finished_.notify_all();
    thread_.join();
}

void Watchdog::note(const std::string &doing) {
    std::lock_guard<std::mutex> lock(notes().mutex);
    // A thread's new note replaces its last one, and entries stay after the thread ends.
    notes().doing[std::this_thread::get_id()] = doing;
}

bool eventually(const std::function<bool()> &done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void SimTest::TearDown() {
    // Stopping comes first: an answer delayed by kNeverMs (600000 ms) would otherwise outlast the
    // 20000 ms wait for idle.
    SDKAppReqStop(nullptr, nullptr, 1);
    EXPECT_EQ(QZSim_WaitIdle(static_cast<int32_t>(kWaitLimit.count())), 0);
    QZSim_Reset();
}

std::string hex(const uint8_t *bytes, std::size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        // High half first: 0x3f gives "3f".
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

QZSimCall last_call(const char *export_name) {
    QZSimCall call{};
    EXPECT_EQ(QZSim_LastCall(export_name, &call), 0) << export_name;
    return call;
}

} // namespace orvane::sim::testing

namespace orvane::sim::testing {

void set_environment(const char *name, const std::string &value) {
#if defined(_WIN32)
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

void use_test_fleet() { set_environment("QZSIM_FLEET", SIMSDK_TEST_FLEET); }

namespace {
// Initialising this constant makes the call during static initialisation; the comma expression
// only supplies its value.
const bool test_fleet_chosen = (use_test_fleet(), true);
} // namespace

} // namespace orvane::sim::testing
