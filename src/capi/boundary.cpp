// boundary.cpp - see boundary.h.
#include "boundary.h"

#include <exception>
#include <new>

#if defined(__GLIBCXX__)
#include <cxxabi.h>
#endif

namespace orvane::capi {
namespace {

// Sets the Python error for the C++ exception being handled.
void set_error_from_exception() {
    try {
        throw;
    } catch (const std::bad_alloc &) {
        PyErr_NoMemory();
    } catch (const std::exception &error) {
        PyErr_SetString(PyExc_SystemError, error.what());
    } catch (...) {
        PyErr_SetString(PyExc_SystemError, "unknown C++ exception");
    }
}

} // namespace

// With libstdc++ a catch-all handler also catches the unwinding of a thread
// that pthread_exit ends, and ending the handler without rethrowing it aborts
// the process; its own type is caught first and rethrown. That exception
// carries no C++ object (the reference the handler binds is null), so the
// undefined-behaviour checks are off for this one function; so are the
// address checks, whose preparation for the rethrow reads the stack just
// below, where the frames the unwinding skipped still carry their poisoned
// guards (they are cleared when the thread ends). Windows ends a thread
// without unwinding it.
#if defined(__GNUC__)
__attribute__((no_sanitize("address", "undefined")))
#endif
bool run_guarded(void (*body)(void *), void *context) {
    try {
        body(context);
        return true;
    }
#if defined(__GLIBCXX__)
    catch (abi::__forced_unwind &) {
        throw;
    }
#endif
    catch (...) {
        set_error_from_exception();
        return false;
    }
}

} // namespace orvane::capi
