// request_pointers.cpp - see request_pointers.h.
//
// Why releasing only at a safe point is enough: the forwarder reports an
// exception of the callable itself (as ctypes would) and appends its pointer
// to the answered list as its very last step; from there until the SDK's
// thread gives up the interpreter lock, ctypes only drops the argument
// objects, and it touches nothing of the pointer after that. Any thread that
// can release the list holds the lock, so it runs only after that point.
//
// While in flight, forwarder -> pointer -> ctypes thunk -> forwarder is a
// cycle on purpose. The forwarder is not tracked by the garbage collector,
// so the collector treats its reference as external and never frees an
// in-flight pointer; the cycle is broken when the pointer is answered or
// settled.
#include "request_pointers.h"

#include <utility>

#include "../capi/callback_errors.h"
#include "../capi/static_type.h"

namespace binding {
namespace {

struct Forwarder {
    PyObject_HEAD
    PyObject *callable; // the program's callable
    PyObject *pointer;  // the pointer made from this forwarder, while it is in flight
};

Forwarder *as_forwarder(PyObject *op) { return reinterpret_cast<Forwarder *>(op); }

capi::ProcessRef answered; // list of pointers the SDK has called

void let_go(Forwarder *fw) {
    PyObject *pointer = fw->pointer;
    fw->pointer = nullptr;
    Py_XDECREF(pointer);
}

PyObject *forwarder_call(PyObject *self, PyObject *args, PyObject *kwargs) {
    Forwarder *fw = as_forwarder(self);
    capi::Ref result = capi::Ref::steal(PyObject_Call(fw->callable, args, kwargs));
    if (!result)
        capi::report_callback_error(fw->callable);
    if (fw->pointer) {
        // The list takes over the forwarder's reference.
        if (PyList_Append(answered.get(), fw->pointer) < 0)
            capi::report_callback_error(fw->callable);
        else
            let_go(fw);
    }
    Py_RETURN_NONE;
}

// Tracebacks and error reports name the program's callable, not the forwarder.
PyObject *forwarder_repr(PyObject *self) { return PyObject_Repr(as_forwarder(self)->callable); }

void forwarder_dealloc(PyObject *self) {
    Forwarder *fw = as_forwarder(self);
    Py_XDECREF(fw->callable);
    Py_XDECREF(fw->pointer);
    PyObject_Free(self);
}

PyTypeObject forwarder_type = capi::blank_type();

int forwarder_type_ready() {
    if (forwarder_type.tp_flags & Py_TPFLAGS_READY)
        return 0;
    forwarder_type.tp_name = "request_callback";
    forwarder_type.tp_basicsize = sizeof(Forwarder);
    forwarder_type.tp_flags = Py_TPFLAGS_DEFAULT; // deliberately without Py_TPFLAGS_HAVE_GC
    forwarder_type.tp_dealloc = forwarder_dealloc;
    forwarder_type.tp_repr = forwarder_repr;
    forwarder_type.tp_call = forwarder_call;
    return PyType_Ready(&forwarder_type);
}

} // namespace

int init_request_pointers() {
    if (!answered) {
        capi::Ref list = capi::Ref::steal(PyList_New(0));
        if (!list)
            return -1;
        answered.reset(std::move(list));
    }
    return forwarder_type_ready();
}

capi::Ref make_request_pointer(PyObject *prototype, PyObject *callback, capi::Ref &keeper) {
    if (PyLong_Check(callback) || !PyCallable_Check(callback))
        return capi::Ref::steal(PyObject_CallFunctionObjArgs(prototype, callback, nullptr));
    Forwarder *fw = PyObject_New(Forwarder, &forwarder_type);
    if (!fw)
        return capi::Ref();
    capi::Ref forwarder = capi::Ref::steal(reinterpret_cast<PyObject *>(fw));
    fw->callable = capi::Ref::borrow(callback).release();
    fw->pointer = nullptr;
    capi::Ref pointer = capi::Ref::steal(PyObject_CallFunctionObjArgs(prototype, forwarder.get(), nullptr));
    if (!pointer)
        return pointer;
    fw->pointer = pointer.new_ref();
    keeper = std::move(forwarder);
    return pointer;
}

void settle_request(PyObject *keeper, PyObject *result) {
    if (!keeper)
        return;
    bool refused = !result;
    if (result && PyLong_Check(result)) {
        int overflow = 0;
        const long value = PyLong_AsLongAndOverflow(result, &overflow);
        refused = overflow < 0 || (overflow == 0 && value < 0);
    }
    if (!refused)
        return;
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    let_go(as_forwarder(keeper));
    PyErr_Restore(type, value, traceback);
}

int release_answered() {
    PyObject *list = answered.get();
    if (list && PyList_GET_SIZE(list) > 0)
        return PyList_SetSlice(list, 0, PY_SSIZE_T_MAX, nullptr);
    return 0;
}

} // namespace binding
