#include "core/requests.h"

#include <chrono>
#include <limits>
#include <mutex>

#include "core/export_call.h"
#include "core/platform.h"

namespace qzsim {

namespace {

bool is_app_request(ExportId id) { return id == ExportId::SDKAppReqStart || id == ExportId::SDKAppReqStop; }

void settle_answers_locked(Simulator &sim, int64_t count) {
    sim.unanswered -= count;
    if (sim.unanswered == 0) sim.idle.notify_all();
}

// Counts answers as given when it goes out of scope, however that happens:
// an answer whose callback ended its thread (see platform::FrameExit), or
// that can no longer be delivered, must not keep QZSim_WaitIdle waiting.
class AnswersOwed {
public:
    explicit AnswersOwed(int64_t count) : count_(count), exit_(&AnswersOwed::leave, this) {}
    AnswersOwed(const AnswersOwed &) = delete;
    AnswersOwed &operator=(const AnswersOwed &) = delete;
    void hand_over_one() { --count_; }

private:
    static void leave(void *self) {
        const int64_t count = static_cast<AnswersOwed *>(self)->count_;
        if (count == 0) return;
        Simulator &sim = simulator();
        std::lock_guard<std::mutex> lock(sim.mutex);
        settle_answers_locked(sim, count);
    }

    int64_t count_;
    platform::FrameExit exit_;
};

int32_t next_request_id_locked(Simulator &sim) {
    do {
        sim.last_request_id = sim.last_request_id == std::numeric_limits<int32_t>::max() ? 1 : sim.last_request_id + 1;
    } while (sim.pending.contains(sim.last_request_id));
    return sim.last_request_id;
}

Answer make_answer(int32_t request, const PendingRequest &entry, Outcome outcome) {
    if (entry.settled && outcome.error != IPC_EC_CANCELED) outcome = *entry.settled;
    // Tests the outcome as the line above left it: a request settled as cancelled keeps that
    // result even if an answer code was injected, while any other settled outcome gives way to the
    // code.
    if (entry.answer_code && outcome.error != IPC_EC_CANCELED) outcome = Outcome{*entry.answer_code, 0};
    return Answer{entry.callback, entry.context, entry.device, IPC_REQ_RESPONSE{request, outcome.error, outcome.rval},
                  export_info(entry.export_id).request_type};
}

Lane request_lane(void *device) { return device != nullptr ? device : app_lane(); }

void drop_request_locked(Simulator &sim, int32_t request) {
    if (sim.pending.erase(request)) settle_answers_locked(sim, 1);
}

// Only at process exit can the queue refuse a started app context's task:
// the request then ends unanswered, as everything does by then. A task that
// cannot be made (memory ran out) drops the request too, before the failure
// goes on to its export, so that nothing waits for an answer that never comes.
template <class Task>
void post_answer_locked(Simulator &sim, int32_t request, Lane lane, Clock::duration delay, Task task) {
    bool posted = false;
    try {
        // The conversion to std::function can allocate and throw, so it belongs inside the try.
        posted = sim.scheduler.post(lane, Clock::now() + delay, std::function<void()>(std::move(task)),
                                    ExportCall::current_gate());
    } catch (...) {
        drop_request_locked(sim, request);
        throw;
    }
    if (!posted) drop_request_locked(sim, request);
}

bool awaits_decision(int32_t request) {
    Simulator &sim = simulator();
    std::lock_guard<std::mutex> lock(sim.mutex);
    const PendingRequest *entry = sim.pending.find(request);
    return entry != nullptr && !entry->settled;
}

} // namespace

int32_t check_request_target_locked(const Simulator &sim, ExportId id, void *device) {
    if (sim.exiting.load() || !sim.started) return IPC_EC_GENERAL;
    if (is_app_request(id)) return IPC_EC_OK;
    const std::shared_ptr<Device> target = sim.devices.find(device);
    if (!target) return IPC_EC_DEV_NOT_FOUND;
    if (!target->initialised) return IPC_EC_GENERAL;
    return IPC_EC_OK;
}

int32_t accept_request_locked(Simulator &sim, ExportId id, void *device, SDKReqCallback callback,
                              void *context) {
    const int32_t refused = check_request_target_locked(sim, id, device);
    if (refused != IPC_EC_OK) return refused;
    const int32_t request = next_request_id_locked(sim);
    PendingRequest entry{id, is_app_request(id) ? nullptr : device, callback, context, std::nullopt,
                         sim.recorder.take_answer_code(id)};
    sim.pending.add(request, entry);
    sim.unanswered += 1;
    return request;
}

void schedule_answer_locked(Simulator &sim, int32_t request, Lane lane, Clock::duration delay, Decide decide) {
    post_answer_locked(sim, request, lane, delay, [request, decide = std::move(decide)] {
        // The lock is free while decide() runs, so the request may be settled meanwhile;
        // make_answer() then prefers the settled outcome to the one computed here.
        if (awaits_decision(request)) answer_request(request, decide());
    });
}

std::optional<Answer> claim_locked(Simulator &sim, int32_t request, Outcome outcome) {
    const PendingRequest *entry = sim.pending.find(request);
    if (entry == nullptr) return std::nullopt;
    Answer answer = make_answer(request, *entry, outcome);
    sim.pending.erase(request);
    return answer;
}

std::vector<Answer> claim_all_cancelled_locked(Simulator &sim) {
    std::vector<Answer> answers;
    answers.reserve(sim.pending.size());
    for (const auto &[request, entry] : sim.pending.all()) {
        answers.push_back(make_answer(request, entry, kAnswerCancelled));
    }
    sim.pending.clear();
    return answers;
}

// Each request is settled just before its answer is posted: should posting
// fail (memory ran out), the requests after it are left as they were, and a
// camera's requests cut off by its going offline keep their own answers.
void settle_device_requests_locked(Simulator &sim, void *device, Outcome outcome) {
    for (int32_t request : sim.pending.of_device(device)) { // a copy: posting may drop a request
        PendingRequest *entry = sim.pending.find(request);
        if (entry == nullptr || (entry->settled && outcome.error != IPC_EC_CANCELED)) continue;
        entry->settled = outcome;
        post_answer_locked(sim, request, request_lane(device), Clock::duration::zero(),
                           [request, outcome] { answer_request(request, outcome); });
    }
}

void cancel_device_requests_locked(Simulator &sim, void *device) {
    settle_device_requests_locked(sim, device, kAnswerCancelled);
}

void answer_request(int32_t request, Outcome outcome) {
    Simulator &sim = simulator();
    std::optional<Answer> answer;
    {
        std::lock_guard<std::mutex> lock(sim.mutex);
        answer = claim_locked(sim, request, outcome);
    }
    if (answer) deliver(*answer);
}

void deliver(const Answer &answer) {
    AnswersOwed owed(1);
    if (answer.callback != nullptr && !simulator().exiting.load()) {
        answer.callback(answer.device, answer.response, answer.request_type, answer.context);
    }
}

void deliver_all(const std::vector<Answer> &answers) {
    // With three answers, if the second callback ends its thread, two have been handed over:
    // deliver() settles the second and this object the third.
    AnswersOwed owed(static_cast<int64_t>(answers.size()));
    for (const Answer &answer : answers) {
        owed.hand_over_one();
        deliver(answer);
    }
}

int32_t start_request(ExportId id, void *device, SDKReqCallback callback, void *context, Decide decide,
                      int32_t latencies) {
    Simulator &sim = simulator();
    // Held across accepting and scheduling, so no other thread can settle or claim the request in
    // between.
    std::lock_guard<std::mutex> lock(sim.mutex);
    const int32_t request = accept_request_locked(sim, id, device, callback, context);
    if (request > 0) {
        // With a latency of 200 ms and `latencies` 2, the answer is due after 400 ms.
        schedule_answer_locked(sim, request, request_lane(device), request_latency(sim) * latencies,
                               std::move(decide));
    }
    return request;
}

Clock::duration request_latency(const Simulator &sim) { return std::chrono::milliseconds(sim.latency_ms.load()); }

} // namespace qzsim
