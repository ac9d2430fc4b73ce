// The few things the simulator does differently per operating system.
#ifndef QZSIM_CORE_PLATFORM_H
#define QZSIM_CORE_PLATFORM_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace qzsim::platform {

// Runs run(context); false when it threw, and the exception is dropped. The
// unwinding of a thread that is being ended (pthread_exit, cancellation) is
// no exception to drop: no handler may stop it, so it goes on.
bool run_catching(void (*run)(void *), void *context);

// What a frame owes whichever way it is left: leave(context) runs when the
// FrameExit is destroyed, and also when its thread ends while it still
// lives. A callback that ends its thread leaves every frame below it: glibc
// unwinds them, and their destructors run; Windows abandons them (ExitThread,
// which the C runtime's _endthreadex calls, as an interpreter does to a
// thread that wants its lock while it finalises), and the thread's end then
// runs the leave() of each FrameExit still alive on it, innermost first. So
// a thread ended inside a callback counts as having returned from it. Not
// at process exit: by then the other threads are gone, the simulator's
// locks possibly held by them.
class FrameExit {
public:
    FrameExit(void (*leave)(void *), void *context);
    FrameExit(const FrameExit &) = delete;
    FrameExit &operator=(const FrameExit &) = delete;
    ~FrameExit();

private:
    friend struct ThreadEnd;
    void (*leave_)(void *);
    void *context_;
    FrameExit *outer_ = nullptr; // the next one out on the same thread (Windows)
};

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

// Writes one line to the process's standard error as it is now: on Windows
// the library's C runtime may be another one than the program's, whose
// stream 2 would still be what the handle was when that runtime started.
void write_error_line(const std::string &line);

// Opens `path` for writing (binary) as a regular file: created when missing,
// emptied otherwise. Null when it cannot be opened, and when it names
// anything but a regular file (a pipe, a device, a folder), which is found
// out without waiting and without emptying it: opening a pipe for writing
// would wait for a reader for good.
std::FILE *open_regular_file_for_writing(const std::filesystem::path &path);

using Digest = std::array<uint8_t, 32>;
// HMAC-SHA-256 of `length` bytes at `data` under the key.
Digest hmac_sha256(const uint8_t *key, std::size_t key_length, const void *data, std::size_t length);
// Fills `length` bytes at `out` from the operating system's random source; false when it cannot.
bool random_bytes(void *out, std::size_t length);

} // namespace qzsim::platform

#endif
