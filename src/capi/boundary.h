// boundary.h - where C++ exceptions stop.
//
// Every slot and entry point that CPython calls in these modules (type slots,
// getters and setters, methods, the module's create and exec slots), and the
// forwarders that ctypes calls from the SDK's threads, is installed as
// guarded<slot>. A C++ exception that would otherwise unwind into the C frame
// below, and end the process, becomes the slot's ordinary failure with a
// Python error set: MemoryError for std::bad_alloc, SystemError for anything
// else. What can neither allocate nor throw needs no guard: traverse, clear,
// the deallocs, and the PyInit functions, which only hand CPython the module
// definition.
#ifndef QZ_CAPI_BOUNDARY_H
#define QZ_CAPI_BOUNDARY_H

#include "compat.h"

namespace capi {

// Sets the Python error for the C++ exception being handled. Only valid inside
// a catch block.
void set_error_from_exception() noexcept;

#ifdef QZ_FAULT_INJECTION
// In the fault-injection build entering a guarded slot counts as one
// allocation, so that a test can make any slot fail as if its body had run
// out of memory (see fault_injection.cpp).
void fault_point();
#else
inline void fault_point() {}
#endif

// What a slot returns when it fails.
template <typename R> struct Failure;
template <> struct Failure<PyObject *> {
    static constexpr PyObject *value = nullptr;
};
template <> struct Failure<int> {
    static constexpr int value = -1;
};

template <typename F, F slot> struct Boundary;

template <typename R, typename... Args, R (*slot)(Args...)> struct Boundary<R (*)(Args...), slot> {
    static R enter(Args... args) noexcept {
        try {
            fault_point();
            return slot(args...);
        } catch (...) {
            set_error_from_exception();
            return Failure<R>::value;
        }
    }
};

// The function to install in place of `slot`.
template <auto slot> constexpr auto guarded = &Boundary<decltype(slot), slot>::enter;

} // namespace capi

#endif // QZ_CAPI_BOUNDARY_H
