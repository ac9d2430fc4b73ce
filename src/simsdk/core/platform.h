// The few things the simulator does differently per operating system.
#ifndef QZSIM_CORE_PLATFORM_H
#define QZSIM_CORE_PLATFORM_H

#include <filesystem>
#include <optional>

namespace qzsim::platform {

// Whether the simulator's worker threads still run when the library's
// exit-time destructors do, so that they can be woken and joined then.
bool workers_run_during_exit_handlers();

// Keeps the library mapped until the process ends: worker threads and late
// callbacks run its code after any unload request.
void keep_library_loaded();

// Registers what runs around fork(): `prepare` in the forking thread before
// the process is copied, then `parent` in the parent and `child` in the
// child. Nothing where processes are not forked (Windows).
void at_fork(void (*prepare)(), void (*parent)(), void (*child)());

// The folder of the file the simulator's code was loaded from (the shared
// library, or a program linking its objects); empty when it cannot be told.
std::filesystem::path library_directory();

// The path an environment variable names; nullopt when it is unset or empty.
std::optional<std::filesystem::path> path_from_environment(const char *name);

} // namespace qzsim::platform

#endif
