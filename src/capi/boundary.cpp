// boundary.cpp - see boundary.h.
#include "boundary.h"

#include <exception>
#include <new>

namespace capi {

// Rethrows the exception being handled to sort it by type; std::bad_alloc derives from
// std::exception, so its clause has to come first.
void set_error_from_exception() noexcept {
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

} // namespace capi
