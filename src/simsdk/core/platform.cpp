#include "core/platform.h"

#include <cstdlib>
#include <string>

#if defined(_WIN32)
#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#  endif
#  ifndef NOMINMAX
#    define NOMINMAX
#  endif
#  include <windows.h>
#else
#  include <dlfcn.h>
#  include <pthread.h>
#endif

namespace qzsim::platform {

#if defined(_WIN32)

// A DLL's static destructors run from its detach notification, after the
// process has already terminated every other thread (possibly holding the
// simulator's locks): there is nothing left to wake or join.
bool workers_run_during_exit_handlers() { return false; }

void keep_library_loaded() {
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(&keep_library_loaded), &self);
}

void at_fork(void (*)(), void (*)(), void (*)()) {}

std::filesystem::path library_directory() {
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&library_directory), &self)) {
        return {};
    }
    // The name may be longer than MAX_PATH: grow until it fits.
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(self, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) return {};
        if (length < name.size()) {
            name.resize(length);
            return std::filesystem::path(name).parent_path();
        }
        name.resize(name.size() * 2);
    }
}

// The wide environment, so that a path outside the ANSI code page survives.
std::optional<std::filesystem::path> path_from_environment(const char *name) {
    const std::wstring wide_name(name, name + std::char_traits<char>::length(name)); // names are ASCII
    const DWORD size = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
    if (size <= 1) return std::nullopt; // unset, or only the terminator
    std::wstring value(size, L'\0');
    const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), value.data(), size);
    if (length == 0 || length >= size) return std::nullopt; // changed meanwhile
    value.resize(length);
    return std::filesystem::path(value);
}

#else

bool workers_run_during_exit_handlers() { return true; }

// Linked with -z nodelete (see CMakeLists.txt); nothing to do at run time.
void keep_library_loaded() {}

void at_fork(void (*prepare)(), void (*parent)(), void (*child)()) { pthread_atfork(prepare, parent, child); }

std::filesystem::path library_directory() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&library_directory), &info) == 0 || info.dli_fname == nullptr) return {};
    return std::filesystem::path(info.dli_fname).parent_path();
}

std::optional<std::filesystem::path> path_from_environment(const char *name) {
    const char *value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::filesystem::path(value);
}

#endif

} // namespace qzsim::platform
