#include "core/export_call.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/keyed_digest.h"
#include "core/simulator.h"

namespace qzsim {

namespace {
thread_local ExportCall *t_innermost_call = nullptr;
} // namespace

CallArgs &CallArgs::ptr(const void *value) noexcept { return ptr_value(reinterpret_cast<uintptr_t>(value)); }

CallArgs &CallArgs::ptr_value(uintptr_t value) noexcept {
    // An argument beyond the capacity is left out, not written past the array.
    if (record_.nptrs < QZSIM_MAX_PTRS) record_.ptrs[record_.nptrs++] = value;
    return *this;
}

CallArgs &CallArgs::num(int64_t value) noexcept {
    if (record_.nints < QZSIM_MAX_INTS) record_.ints[record_.nints++] = value;
    return *this;
}

CallArgs &CallArgs::str(const char *text) noexcept { return string_value(text, true); }

CallArgs &CallArgs::secret(const char *text) noexcept { return string_value(text, false); }

CallArgs &CallArgs::string_value(const char *text, bool keep_bytes) noexcept {
    if (record_.nstrs >= QZSIM_MAX_STRS) return *this;
    QZSimString &slot = record_.strs[record_.nstrs++];
    // The slot is already counted, so a null text keeps its position with `present` 0 and later
    // strings keep their index.
    if (text == nullptr) return *this;
    const std::size_t length = std::strlen(text);
    slot.present = 1;
    slot.length = static_cast<int32_t>(std::min<std::size_t>(length, std::numeric_limits<int32_t>::max()));
    // The copy below stops one byte short of the cap in a zeroed slot, which keeps the text
    // terminated; length and digest are taken from the whole text.
    slot.truncated = length > QZSIM_STR_CAP - 1 ? 1 : 0;
    slot.hashed = keep_bytes ? 0 : 1;
    const platform::Digest digest = keyed_digest(text, length);
    std::copy(digest.begin(), digest.end(), slot.digest);
    if (keep_bytes) std::memcpy(slot.bytes, text, std::min<std::size_t>(length, QZSIM_STR_CAP - 1));
    return *this;
}

ExportCall::ExportCall(ExportId id, const CallArgs &args)
    : id_(id), outer_(t_innermost_call), exit_(&ExportCall::leave, this) {
    CallRecorder::Started started = simulator().recorder.start(id, args.record());
    seq_ = started.seq;
    forced_ = started.forced;
    t_innermost_call = this;
}

ExportCall::~ExportCall() { t_innermost_call = outer_; }

void ExportCall::leave(void *self) {
    auto &call = *static_cast<ExportCall *>(self);
    if (call.gate_) {
        call.gate_->mark_open();
        simulator().scheduler.gate_opened();
    }
}

void ExportCall::record_result(int64_t result) { simulator().recorder.finish(id_, seq_, result); }

std::shared_ptr<const ReleaseGate> ExportCall::current_gate() {
    ExportCall *call = t_innermost_call;
    if (call == nullptr) return nullptr;
    if (!call->gate_) call->gate_ = std::make_shared<ReleaseGate>();
    return call->gate_;
}

} // namespace qzsim
