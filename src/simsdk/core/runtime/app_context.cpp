#include "core/runtime/app_context.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

#include "core/calls/export_call.h"
#include "core/devices/fleet_file.h"
#include "core/players/player_lifecycle.h"
#include "core/requests/camera_requests.h"
#include "core/requests/requests.h"
#include "core/runtime/simulator.h"

namespace orvane::sim {

namespace {

// Delivers the answers of stop `stop_request`, after those of earlier async
// stops whose delivery task a later stop dropped (their turn came first).
// Nothing when a later stop has already taken them over. Another stop's
// synchronous answers are left to its caller, who waits for them.
void deliver_stop_answers(int32_t stop_request) {
    Simulator &sim = simulator();
    std::vector<Answer> answers;
    {
        std::lock_guard<std::mutex> lock(sim.mutex);
        auto &queue = sim.stop_answers;
        auto own = std::find_if(queue.begin(), queue.end(),
                                [&](const StopAnswers &batch) { return batch.stop_request == stop_request; });
        if (own == queue.end())
            return;
        std::vector<StopAnswers> left;
        for (auto it = queue.begin(); it != queue.end(); ++it) {
            if (it == own || (it < own && !it->sync)) {
                answers.insert(answers.end(), it->answers.begin(), it->answers.end());
            } else {
                left.push_back(std::move(*it));
            }
        }
        queue.swap(left);
    }
    deliver_all(answers);
}

bool app_started() {
    Simulator &sim = simulator();
    std::lock_guard<std::mutex> lock(sim.mutex);
    return sim.started;
}

} // namespace

int32_t start_app_context(SDKReqCallback callback, void *context, bool sync) {
    Simulator &sim = simulator();
    sim.scheduler.reap(); // workers of an earlier stop
    std::optional<Answer> answer;
    int32_t request = 0;
    // Only a start that starts the app context loads the fleet. The file is
    // read unlocked, so the check and the start are apart.
    std::optional<Fleet> fleet;
    for (;;) {
        if (!fleet && !app_started()) {
            fleet = load_fleet();
            if (!fleet)
                return IPC_EC_GENERAL;
        }
        std::lock_guard<std::mutex> lock(sim.mutex);
        if (!sim.started && !fleet)
            continue; // stopped since the check: this start loads it
        if (sim.exiting.load() || !sim.scheduler.start())
            return IPC_EC_GENERAL;
        if (!sim.started)
            install_fleet_locked(sim, std::move(*fleet));
        sim.started = true;
        request = accept_request_locked(sim, ExportId::SDKAppReqStart, nullptr, callback, context);
        if (request < 0)
            return request;
        if (sync) {
            answer = claim_locked(sim, request, kAnswerOk);
        } else {
            schedule_answer_locked(sim, request, app_lane(), request_latency(sim), [] { return kAnswerOk; });
        }
        break;
    }
    // A synchronous answer does not wait for the latency: the caller is blocked.
    if (answer)
        deliver(*answer);
    return request;
}

int32_t stop_app_context(SDKReqCallback callback, void *context, bool sync) {
    Simulator &sim = simulator();
    sim.scheduler.reap(); // also a refused stop joins the workers of an earlier one
    uint64_t retired = 0;
    int32_t request = 0;
    PlayerLeftovers leftovers; // given up once unlocked
    {
        std::lock_guard<std::mutex> lock(sim.mutex);
        request = accept_request_locked(sim, ExportId::SDKAppReqStop, nullptr, callback, context);
        if (request < 0)
            return request;
        end_all_streams_locked(sim, leftovers);
        // Claimed together under the lock that admits requests: nothing
        // accepted before this point is missed, nothing after it is accepted.
        std::optional<Answer> own = claim_locked(sim, request, kAnswerOk);
        StopAnswers batch{request, sync, claim_all_cancelled_locked(sim)};
        batch.answers.push_back(*own);
        sim.stop_answers.push_back(std::move(batch));
        sim.started = false;
        if (sync) {
            retired = sim.scheduler.retire();
        } else {
            sim.scheduler.drain(
                app_lane(), [request] { deliver_stop_answers(request); }, ExportCall::current_gate());
        }
    }
    leftovers.abandon_all();
    if (sync) {
        // Workers finish the answers they are delivering before the cancels
        // and the stop's own answer come, so the stop's answer is the last.
        sim.scheduler.join_retired(retired);
        deliver_stop_answers(request);
    }
    return request;
}

} // namespace orvane::sim
