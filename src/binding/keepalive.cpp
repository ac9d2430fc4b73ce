// keepalive.cpp - see keepalive.h.
//
// Why releasing at the start of the next wrapper call is safe: a forwarder
// hands over as its very last step; from there until its thread gives up the
// interpreter lock, ctypes only drops the argument objects and touches
// nothing of the pointer. Whoever empties the list holds the lock, so it runs
// only after that point.
//
// While a request is in flight, forwarder -> pointer -> ctypes thunk ->
// forwarder is a cycle on purpose, and so is guard -> parked record -> event
// pointers -> forwarders -> guard. Forwarders and guards are not tracked by
// the garbage collector, so it treats their references as external and
// never frees what they keep; the cycles are broken when they hand over.
#include "keepalive.h"

#include <utility>

#include "../capi/boundary.h"
#include "../capi/callback_errors.h"
#include "../capi/numbers.h"
#include "../capi/static_type.h"

namespace orvane::binding {
namespace {

capi::ProcessRef released; // list of what may go at the next safe point

// ---- guard ---------------------------------------------------------------

struct Guard {
    PyObject_HEAD
    Py_ssize_t running;  // callbacks of the record that are running now
    Py_ssize_t deleting; // SDKDeletePlayer calls of its player inside the SDK now
    PyObject *parked;    // the record, once deleted while either count is above 0
};

Guard *as_guard(PyObject *op) { return reinterpret_cast<Guard *>(op); }

void guard_dealloc(PyObject *self) {
    Py_XDECREF(as_guard(self)->parked);
    PyObject_Free(self);
}

PyTypeObject guard_type = capi::blank_type();

// ---- forwarder -----------------------------------------------------------

struct Forwarder {
    PyObject_HEAD
    PyObject *callable; // the program's callable
    PyObject *pointer;  // a request's own pointer, while it is in flight
    PyObject *guard;    // a player event's guard
};

Forwarder *as_forwarder(PyObject *op) { return reinterpret_cast<Forwarder *>(op); }

// Moves *held (a strong reference) to the release list; on failure keeps it.
void hand_over(PyObject **held, PyObject *callable) {
    if (PyList_Append(released.get(), *held) < 0) {
        capi::report_callback_error(callable);
        return;
    }
    PyObject *object = *held;
    *held = nullptr;
    Py_DECREF(object);
}

PyObject *forwarder_call(PyObject *self, PyObject *args, PyObject *kwargs) {
    Forwarder *fw = as_forwarder(self);
    Guard *guard = fw->guard ? as_guard(fw->guard) : nullptr;
    if (guard)
        ++guard->running;
    capi::Ref result = capi::Ref::steal(PyObject_Call(fw->callable, args, kwargs));
    if (!result)
        capi::report_callback_error(fw->callable);
    result = capi::Ref();
    if (guard && --guard->running == 0 && guard->deleting == 0 && guard->parked)
        hand_over(&guard->parked, fw->callable);
    if (fw->pointer)
        hand_over(&fw->pointer, fw->callable);
    Py_RETURN_NONE;
}

// Error reports and tracebacks name the program's callable, not the forwarder.
PyObject *forwarder_repr(PyObject *self) { return PyObject_Repr(as_forwarder(self)->callable); }

void forwarder_dealloc(PyObject *self) {
    Forwarder *fw = as_forwarder(self);
    Py_XDECREF(fw->callable);
    Py_XDECREF(fw->pointer);
    Py_XDECREF(fw->guard);
    PyObject_Free(self);
}

PyTypeObject forwarder_type = capi::blank_type();

int types_ready() {
    if (!(forwarder_type.tp_flags & Py_TPFLAGS_READY)) {
        forwarder_type.tp_name = "callback_forwarder";
        forwarder_type.tp_basicsize = sizeof(Forwarder);
        forwarder_type.tp_flags = Py_TPFLAGS_DEFAULT; // deliberately without Py_TPFLAGS_HAVE_GC
        forwarder_type.tp_dealloc = forwarder_dealloc;
        forwarder_type.tp_repr = capi::guarded<forwarder_repr>;
        forwarder_type.tp_call = capi::guarded<forwarder_call>;
        if (PyType_Ready(&forwarder_type) < 0)
            return -1;
    }
    if (!(guard_type.tp_flags & Py_TPFLAGS_READY)) {
        guard_type.tp_name = "player_callbacks_guard";
        guard_type.tp_basicsize = sizeof(Guard);
        guard_type.tp_flags = Py_TPFLAGS_DEFAULT; // deliberately without Py_TPFLAGS_HAVE_GC
        guard_type.tp_dealloc = guard_dealloc;
        if (PyType_Ready(&guard_type) < 0)
            return -1;
    }
    return 0;
}

// A pointer made with `prototype` from a forwarder around `callable`.
capi::Ref forwarded_pointer(PyObject *prototype, PyObject *callable, PyObject *guard, Forwarder **made) {
    Forwarder *fw = PyObject_New(Forwarder, &forwarder_type);
    if (!fw)
        return capi::Ref();
    capi::Ref forwarder = capi::Ref::steal(reinterpret_cast<PyObject *>(fw));
    fw->callable = capi::Ref::borrow(callable).release();
    fw->pointer = nullptr;
    fw->guard = capi::Ref::borrow(guard).release();
    *made = fw;
    return capi::Ref::steal(PyObject_CallFunctionObjArgs(prototype, forwarder.get(), nullptr));
}

// What ctypes itself decides for the prototype's argument: integers are
// addresses, non-callables are its own error to raise.
bool needs_forwarder(PyObject *value) { return !PyLong_Check(value) && PyCallable_Check(value); }

} // namespace

int init_keepalive() {
    if (!released) {
        capi::Ref list = capi::Ref::steal(PyList_New(0));
        if (!list)
            return -1;
        released.reset(std::move(list));
    }
    return types_ready();
}

capi::Ref make_request_pointer(PyObject *prototype, PyObject *callback, capi::Ref &keeper) {
    if (!needs_forwarder(callback))
        return capi::Ref::steal(PyObject_CallFunctionObjArgs(prototype, callback, nullptr));
    Forwarder *fw = nullptr;
    capi::Ref pointer = forwarded_pointer(prototype, callback, nullptr, &fw);
    if (!pointer)
        return pointer;
    fw->pointer = pointer.new_ref();
    keeper = capi::Ref::borrow(reinterpret_cast<PyObject *>(fw));
    return pointer;
}

void settle_request(PyObject *keeper, PyObject *result) {
    if (!keeper)
        return;
    const bool refused = !result || capi::int_sign(result) < 0;
    Forwarder *fw = as_forwarder(keeper);
    if (!refused || !fw->pointer)
        return;
    capi::PendingError failure;
    Py_CLEAR(fw->pointer);
}

capi::Ref new_event_guard() {
    Guard *guard = PyObject_New(Guard, &guard_type);
    if (!guard)
        return capi::Ref();
    guard->running = 0;
    guard->deleting = 0;
    guard->parked = nullptr;
    return capi::Ref::steal(reinterpret_cast<PyObject *>(guard));
}

capi::Ref make_event_pointer(PyObject *prototype, PyObject *value, PyObject *guard) {
    if (!needs_forwarder(value))
        return capi::Ref::steal(PyObject_CallFunctionObjArgs(prototype, value, nullptr));
    Forwarder *fw = nullptr;
    return forwarded_pointer(prototype, value, guard, &fw);
}

void release_record(capi::Ref record, PyObject *guard) {
    Guard *g = guard ? as_guard(guard) : nullptr;
    if (g && (g->running > 0 || g->deleting > 0) && !g->parked)
        g->parked = record.release();
}

void begin_delete(PyObject *guard) {
    if (guard)
        ++as_guard(guard)->deleting;
}

// Not inside a callback of the record: the parked record may go at once.
void end_delete(PyObject *guard) {
    Guard *g = guard ? as_guard(guard) : nullptr;
    if (!g || --g->deleting > 0 || g->running > 0 || !g->parked)
        return;
    capi::PendingError failure; // releasing may run Python code
    Py_CLEAR(g->parked);
}

int release_answered() {
    PyObject *list = released.get();
    if (list && PyList_GET_SIZE(list) > 0)
        return PyList_SetSlice(list, 0, PY_SSIZE_T_MAX, nullptr);
    return 0;
}

} // namespace orvane::binding
