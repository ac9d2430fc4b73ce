// What each SDK export received and returned, and what the inspection
// interface asked it to do instead: a forced result for its next call, an
// answer code for its next accepted request.
#ifndef QZSIM_CORE_CALL_RECORDER_H
#define QZSIM_CORE_CALL_RECORDER_H

#include <array>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>

#include "QZSim.h"
#include "core/export_table.h"

namespace qzsim {

// Result of a record whose export has not returned yet.
inline constexpr int64_t kResultPending = std::numeric_limits<int64_t>::min();

class CallRecorder {
public:
    struct Started {
        uint64_t seq;                  // identifies the record for finish()
        std::optional<int64_t> forced; // set: return this and do nothing else
    };

    // Stores `args` as the export's latest call, before the export acts.
    Started start(ExportId id, const QZSimCall &args);
    // Fills in the result, unless a later call of the same export has already
    // replaced the record.
    void finish(ExportId id, uint64_t seq, int64_t result);

    int64_t count(ExportId id) const;
    bool last_call(ExportId id, QZSimCall *out) const;

    void force_next_result(ExportId id, int64_t value);
    void set_answer_code(ExportId id, int32_t code);
    std::optional<int32_t> take_answer_code(ExportId id);

    // Sequence numbers keep counting, so a call that runs across a reset can
    // never fill in the result of a newer record.
    void reset();

    // Around fork(): the lock is held while the process is copied, so that
    // the child does not inherit it held by a thread it lacks; the forking
    // thread, the child's only one, lets it go there as in the parent.
    void before_fork() { mutex_.lock(); }
    void after_fork_in_parent() { mutex_.unlock(); }
    void after_fork_in_child() { mutex_.unlock(); }

private:
    struct PerExport {
        int64_t count = 0;
        std::optional<QZSimCall> last;
        std::optional<int64_t> next_result;
        std::optional<int32_t> answer_code;
    };

    mutable std::mutex mutex_; // a leaf lock: nothing else is taken under it
    uint64_t last_seq_ = 0;
    std::array<PerExport, kExportCount> exports_;
};

} // namespace qzsim

#endif
