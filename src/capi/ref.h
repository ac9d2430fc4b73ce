// ref.h - holders that make the ownership of object references visible.
//
// Ref owns one strong reference and releases it when it goes out of scope.
// A borrowed reference is a plain PyObject* and is never released.
// ProcessRef owns a reference for the rest of the process: the modules are
// never unloaded, and releasing it from a static destructor would run after
// the interpreter is gone, so it deliberately releases nothing at exit.
//
// A thread that wants the interpreter lock once finalisation has begun is
// ended by the interpreter, on Linux by unwinding its stack (see
// boundary.h). The holders destroyed on the way do not have the lock and
// must not touch what they hold: they leave it to the end of the process.
// Releasing a reference may also run Python code (a finalizer), and with it
// end the thread right there, so the destructor and the assignment that
// release are not noexcept: a noexcept frame would stop that unwinding and
// abort the process.
#ifndef QZ_CAPI_REF_H
#define QZ_CAPI_REF_H

#include "compat.h"

namespace orvane::capi {

// Whether the holders may release what they hold on this thread: always,
// but in a thread that the interpreter is ending. Finalisation is asked first,
// which is cheap.
inline bool may_release() noexcept { return !interpreter_finalizing() || holds_interpreter_lock(); }

class Ref {
public:
    Ref() noexcept = default;
    Ref(const Ref &) = delete;
    Ref &operator=(const Ref &) = delete;
    Ref(Ref &&other) noexcept : p_(other.p_) { other.p_ = nullptr; }
    Ref &operator=(Ref &&other) {
        if (this != &other) {
            PyObject *old = p_;
            p_ = other.p_;
            other.p_ = nullptr;
            Py_XDECREF(old);
        }
        return *this;
    }
    ~Ref() noexcept(false) {
        if (p_ && may_release())
            Py_DECREF(p_);
    }

    // Takes over a new reference (the result of a C-API call, may be NULL).
    static Ref steal(PyObject *p) noexcept { return Ref(p); }
    // Adds a reference of its own to a borrowed pointer (may be NULL).
    static Ref borrow(PyObject *p) noexcept {
        Py_XINCREF(p);
        return Ref(p);
    }

    PyObject *get() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    // Hands the reference to the caller, e.g. to a C-API call that steals it.
    PyObject *release() noexcept {
        PyObject *p = p_;
        p_ = nullptr;
        return p;
    }
    // A new reference for a C-API slot that returns one.
    PyObject *new_ref() const noexcept {
        Py_XINCREF(p_);
        return p_;
    }

private:
    explicit Ref(PyObject *p) noexcept : p_(p) {}
    PyObject *p_ = nullptr;
};

class ProcessRef {
public:
    constexpr ProcessRef() noexcept = default;
    ProcessRef(const ProcessRef &) = delete;
    ProcessRef &operator=(const ProcessRef &) = delete;

    PyObject *get() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    // Replaces the held reference (under the GIL).
    void reset(Ref value) {
        PyObject *old = p_;
        p_ = value.release();
        Py_XDECREF(old);
    }
    void clear() { reset(Ref()); }

private:
    PyObject *p_ = nullptr;
};

// Sets the pending exception aside for its lifetime and puts it back when it
// ends, so that code run meanwhile (a clean-up call, a release that may run
// finalizers) neither sees nor replaces it. A thread being ended puts back
// nothing.
class PendingError {
public:
    PendingError() noexcept { PyErr_Fetch(&type_, &value_, &traceback_); }
    PendingError(const PendingError &) = delete;
    PendingError &operator=(const PendingError &) = delete;
    ~PendingError() noexcept(false) {
        if (may_release())
            PyErr_Restore(type_, value_, traceback_);
    }

private:
    PyObject *type_ = nullptr;
    PyObject *value_ = nullptr;
    PyObject *traceback_ = nullptr;
};

} // namespace orvane::capi

#endif // QZ_CAPI_REF_H
