// The few things the simulator does differently per operating system.
#ifndef QZSIM_CORE_PLATFORM_H
#define QZSIM_CORE_PLATFORM_H

namespace qzsim::platform {

// Whether the simulator's worker threads still run when the library's
// exit-time destructors do, so that they can be woken and joined then.
bool workers_run_during_exit_handlers();

// Keeps the library mapped until the process ends: worker threads and late
// callbacks run its code after any unload request.
void keep_library_loaded();

} // namespace qzsim::platform

#endif
