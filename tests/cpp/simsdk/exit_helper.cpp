// A program that leaves main() without stopping the app context, in the
// way named by its argument. The test is that the process then ends, at
// once and with status 0:
//   pending                  requests wait for an answer far in the future
//   stuck_callback           a worker is stuck inside a callback for good
//   thread_exit_in_callback  a callback ends its own thread, as an
//                            interpreter does to threads that call in while
//                            it finalises (on Windows without unwinding
//                            it); the simulator must go on, and the delete
//                            of the callback's device and a synchronous
//                            stop must not wait for that callback
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#if defined(_WIN32)
#  include <process.h>
#else
#  include <pthread.h>
#endif

#include "QZSim.h"

namespace {

std::atomic<int> g_entered{0};

void must_not_be_called(void *, IPC_REQ_RESPONSE, int32_t, void *) {
    std::fputs("an answer was delivered at exit\n", stderr);
    std::_Exit(3);
}

void stuck(void *, IPC_REQ_RESPONSE, int32_t, void *) {
    ++g_entered;
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

void end_thread(void *, IPC_REQ_RESPONSE, int32_t, void *) {
    ++g_entered;
#if defined(_WIN32)
    _endthreadex(0);
#else
    pthread_exit(nullptr);
#endif
}

bool wait_until(bool (*done)()) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

int fail(const char *what) {
    std::fprintf(stderr, "exit helper: %s\n", what);
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    const char *mode = argc > 1 ? argv[1] : "";
    if (SDKAppReqStart(nullptr, nullptr, 1) <= 0) return fail("start refused");

    if (std::strcmp(mode, "pending") == 0) {
        QZSim_SetLatencyMs(600000);
        for (int i = 0; i < 3; ++i) {
            if (SDKAppReqStart(&must_not_be_called, nullptr, 0) <= 0) return fail("request refused");
        }
        return 0;
    }
    if (std::strcmp(mode, "stuck_callback") == 0) {
        QZSim_SetLatencyMs(0);
        if (SDKAppReqStart(&stuck, nullptr, 0) <= 0) return fail("request refused");
        if (!wait_until([] { return g_entered.load() == 1; })) return fail("callback never ran");
        QZSim_SetLatencyMs(600000);
        SDKAppReqStart(&must_not_be_called, nullptr, 0);
        return 0;
    }
    if (std::strcmp(mode, "thread_exit_in_callback") == 0) {
        QZSim_SetLatencyMs(0);
        void *device = SDKCreateDevice();
        if (SDKInitDevice(device, "10.1.2.3", 8080) != 0) return fail("device refused");
        if (SDKReqConnectDev(device, &end_thread, nullptr) <= 0) return fail("request refused");
        if (!wait_until([] { return QZSim_ThreadCount() == 1; })) return fail("the ended worker still counts");
        if (QZSim_WaitIdle(20000) != 0) return fail("the interrupted answer still counts as pending");
        // A hang here is the fault: the delete waits for its device's callback.
        if (SDKDeleteDevice(device) != 0) return fail("delete refused");
        // The remaining worker still answers.
        static std::atomic<int> answered{0};
        if (SDKAppReqStart([](void *, IPC_REQ_RESPONSE, int32_t, void *) { ++answered; }, nullptr, 0) <= 0) {
            return fail("request refused");
        }
        if (!wait_until([] { return answered.load() == 1; })) return fail("no answer after a thread ended");
        // Once more, and a synchronous stop: it waits for every worker.
        if (SDKAppReqStart(&end_thread, nullptr, 0) <= 0) return fail("request refused");
        if (!wait_until([] { return g_entered.load() == 2; })) return fail("callback never ran");
        if (SDKAppReqStop(nullptr, nullptr, 1) < 0) return fail("stop refused");
        if (SDKAppReqStart(nullptr, nullptr, 1) <= 0) return fail("restart refused");
        QZSim_SetLatencyMs(600000);
        SDKAppReqStart(&must_not_be_called, nullptr, 0);
        return 0;
    }
    return fail("unknown mode");
}
