#include "core/calls/call_recorder.h"

namespace orvane::sim {

CallRecorder::Started CallRecorder::start(ExportId id, const QZSimCall &args) {
    std::lock_guard<std::mutex> lock(mutex_);
    PerExport &entry = exports_[static_cast<int>(id)];
    Started started{++last_seq_, std::nullopt};
    entry.count += 1;
    entry.last = args;
    entry.last->seq = started.seq;
    entry.last->result = kResultPending;
    if (entry.next_result) {
        started.forced = entry.next_result;
        entry.next_result.reset();
        entry.last->injected = 1;
        entry.last->result = *started.forced;
    }
    return started;
}

void CallRecorder::finish(ExportId id, uint64_t seq, int64_t result) {
    std::lock_guard<std::mutex> lock(mutex_);
    PerExport &entry = exports_[static_cast<int>(id)];
    if (entry.last && entry.last->seq == seq)
        entry.last->result = result;
}

int64_t CallRecorder::count(ExportId id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return exports_[static_cast<int>(id)].count;
}

bool CallRecorder::last_call(ExportId id, QZSimCall *out) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const PerExport &entry = exports_[static_cast<int>(id)];
    if (!entry.last)
        return false;
    *out = *entry.last;
    return true;
}

void CallRecorder::force_next_result(ExportId id, int64_t value) {
    std::lock_guard<std::mutex> lock(mutex_);
    exports_[static_cast<int>(id)].next_result = value;
}

void CallRecorder::set_answer_code(ExportId id, int32_t code) {
    std::lock_guard<std::mutex> lock(mutex_);
    exports_[static_cast<int>(id)].answer_code = code;
}

std::optional<int32_t> CallRecorder::take_answer_code(ExportId id) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::optional<int32_t> code;
    code.swap(exports_[static_cast<int>(id)].answer_code);
    return code;
}

void CallRecorder::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    exports_ = {};
}

} // namespace orvane::sim
