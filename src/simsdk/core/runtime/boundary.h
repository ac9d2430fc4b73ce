// Where the simulator's C++ meets C: the SDK and inspection exports, called
// from C, and the workers' task runner, out of which an exception would end
// the process as surely. A C++ exception (out of memory, a failed lock) must
// not leave any of them: each runs its work through contain(), which turns
// an exception into the documented failure.
#ifndef QZSIM_CORE_RUNTIME_BOUNDARY_H
#define QZSIM_CORE_RUNTIME_BOUNDARY_H

#include "core/runtime/platform.h"

namespace orvane::sim {

template <class Work> void run_work(void *work) { (*static_cast<Work *>(work))(); }

// `body()`, or `failed` when it throws. A thread being ended (a callback that
// ends its own thread) unwinds on to its start.
template <class R, class Body> R contain(R failed, Body &&body) {
    R result = failed;
    auto work = [&] { result = body(); };
    return platform::run_catching(&run_work<decltype(work)>, &work) ? result : failed;
}

// The same for work without a result: a failure is dropped.
template <class Body> void contain(Body &&body) {
    auto work = [&] { body(); };
    platform::run_catching(&run_work<decltype(work)>, &work);
}

} // namespace orvane::sim

#endif
