// The frame every SDK export runs in: it records the call's arguments before
// the export acts and its result after, returns a forced result instead of
// acting when one was set, and keeps the tasks the export posts from running
// before it has returned.
#ifndef QZSIM_CORE_EXPORT_CALL_H
#define QZSIM_CORE_EXPORT_CALL_H

#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>

#include "QZSim.h"
#include "core/boundary.h"
#include "core/export_table.h"
#include "core/scheduler.h"

namespace qzsim {

// The arguments of one call, by kind and in parameter order. Made before
// the export's boundary, so nothing here throws (or allocates).
class CallArgs {
public:
    CallArgs &ptr(const void *value) noexcept;
    template <class R, class... A>
    CallArgs &ptr(R (*function)(A...)) noexcept {
        return ptr_value(reinterpret_cast<uintptr_t>(function));
    }
    CallArgs &num(int64_t value) noexcept;
    CallArgs &str(const char *text) noexcept;
    // Kept as length and keyed digest only; the bytes are never stored.
    CallArgs &secret(const char *text) noexcept;

    const QZSimCall &record() const { return record_; }

private:
    CallArgs &ptr_value(uintptr_t value) noexcept;
    CallArgs &string_value(const char *text, bool keep_bytes) noexcept;

    QZSimCall record_{};
};

class ExportCall {
public:
    ExportCall(ExportId id, const CallArgs &args);
    ExportCall(const ExportCall &) = delete;
    ExportCall &operator=(const ExportCall &) = delete;
    ~ExportCall();

    const std::optional<int64_t> &forced_result() const { return forced_; }
    void record_result(int64_t result);

    // The gate of the innermost export running on this thread (made on first
    // use); null outside any export, e.g. in a worker's own task.
    static std::shared_ptr<const ReleaseGate> current_gate();

private:
    // Opens the release gate (after the destructor), also when a callback
    // ends the thread.
    static void leave(void *self);

    ExportId id_;
    uint64_t seq_;
    std::optional<int64_t> forced_;
    std::shared_ptr<ReleaseGate> gate_;
    ExportCall *outer_;
    platform::FrameExit exit_; // last: leaves first
};

template <class R>
int64_t result_as_record(R value) {
    if constexpr (std::is_pointer_v<R>) {
        return static_cast<int64_t>(reinterpret_cast<uintptr_t>(value));
    } else {
        return value;
    }
}

template <class R>
R result_from_record(int64_t value) {
    if constexpr (std::is_pointer_v<R>) {
        return reinterpret_cast<R>(static_cast<uintptr_t>(value));
    } else {
        return static_cast<R>(value);
    }
}

// What an export returns when it fails for an exception: IPC_EC_GENERAL,
// NULL for a pointer.
template <class R>
R failure_result() {
    if constexpr (std::is_pointer_v<R>) {
        return nullptr;
    } else {
        return IPC_EC_GENERAL;
    }
}

// Runs `body` as export `id`. No exception leaves it (see boundary.h): one
// from `body` is recorded as its failure_result, one from the recording
// itself just returns that.
template <class R, class Body>
R run_export(ExportId id, const CallArgs &args, Body &&body) {
    return contain(failure_result<R>(), [&] {
        ExportCall call(id, args);
        if (call.forced_result()) return result_from_record<R>(*call.forced_result());
        const R result = contain(failure_result<R>(), body);
        call.record_result(result_as_record(result));
        return result;
    });
}

} // namespace qzsim

#endif
