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
//
// One unwinding is no exception to stop: the interpreter ends a thread that
// wants its lock once finalisation has begun, and where threads end by
// unwinding (glibc's pthread_exit) that unwinding must go on to the thread's
// start. It passes through here untouched, and therefore nothing on its way
// may be noexcept: the slots are not, and the holders of ref.h let go of
// nothing on such a thread (it no longer holds the lock).
#ifndef QZ_CAPI_BOUNDARY_H
#define QZ_CAPI_BOUNDARY_H

#include "compat.h"

namespace orvane::capi {

// Runs body(context). A C++ exception it throws is stopped here and becomes
// the Python error; then false. The unwinding of a thread being ended is let
// through.
bool run_guarded(void (*body)(void *), void *context);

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
template <> struct Failure<PyObject *> { static constexpr PyObject *value = nullptr; };
template <> struct Failure<int> { static constexpr int value = -1; };

template <typename F, F slot> struct Boundary;

template <typename R, typename... Args, R (*slot)(Args...)> struct Boundary<R (*)(Args...), slot> {
    static R enter(Args... args) {
        R result = Failure<R>::value;
        auto body = [&] {
            fault_point();
            result = slot(args...);
        };
        run_guarded(&run<decltype(body)>, &body);
        return result;
    }

private:
    template <typename Body> static void run(void *body) { (*static_cast<Body *>(body))(); }
};

// The function to install in place of `slot`.
template <auto slot> constexpr auto guarded = &Boundary<decltype(slot), slot>::enter;

} // namespace orvane::capi

#endif // QZ_CAPI_BOUNDARY_H
