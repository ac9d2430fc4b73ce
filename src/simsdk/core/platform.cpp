#include "core/platform.h"

#if defined(_WIN32)
#  define WIN32_LEAN_AND_MEAN
#  define NOMINMAX
#  include <windows.h>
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

#else

bool workers_run_during_exit_handlers() { return true; }

// Linked with -z nodelete (see CMakeLists.txt); nothing to do at run time.
void keep_library_loaded() {}

#endif

} // namespace qzsim::platform
