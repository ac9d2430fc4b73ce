// compat.h - the one place where the supported CPython versions (3.6 to 3.13)
// differ for this project.
//
// | Facility                                   | Available from | Used here                            |
// |--------------------------------------------|----------------|--------------------------------------|
// | multi-phase module init (PEP 489)          | 3.5            | always                               |
// | Py_TPFLAGS_METHOD_DESCRIPTOR               | 3.8            | when defined (saves a bound method)  |
// | code.replace(), PyCode_NewEmpty + replace  | 3.8            | from 3.8; PyCode_New before          |
// | code.co_qualname                           | 3.11           | from 3.11                            |
// | PyCode_New argument list                   | changes in 3.8, 3.11, 3.12 | only below 3.8           |
// | PyMODINIT_FUNC exports itself (visibility) | 3.9            | QZ_MODINIT adds it before 3.9        |
// | Py_mod_multiple_interpreters slot          | 3.12           | when defined                         |
// | how ctypes reports a callback's exception  | 3.6 / 3.8 / 3.13 | frame + PyErr_Print before 3.8;    |
// |                                            |                | _PyErr_WriteUnraisableMsg to 3.12;   |
// |                                            |                | PyErr_FormatUnraisable from 3.13     |
// | _Py_Finalizing, _Py_IsFinalizing,          | 3.6, 3.7,      | interpreter_finalizing()             |
// |   Py_IsFinalizing                          |   3.13         |                                      |
// | _PyThreadState_UncheckedGet,               | 3.6 (3.5.2),   | holds_interpreter_lock()             |
// |   PyThreadState_GetUnchecked               |   3.13         |                                      |
// | PyInterpreterState_Main                    | 3.7            | from 3.7; the last of the list before|
// | vectorcall, Py_NewRef, PyModule_AddType... | 3.8 - 3.10     | not used: the 3.6 path serves all    |
//
// Functions are called through tp_call on every version: the argument
// messages of the system (including the one for non-string keywords) are
// only ours when the call arrives with its keyword dict.
#ifndef QZ_CAPI_COMPAT_H
#define QZ_CAPI_COMPAT_H

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#if PY_VERSION_HEX < 0x03060000
#error "CPython 3.6 or newer is required"
#endif

#define QZ_PY_HAS_CODE_REPLACE (PY_VERSION_HEX >= 0x03080000)
#define QZ_PY_HAS_CO_QUALNAME (PY_VERSION_HEX >= 0x030B0000)

#ifdef Py_TPFLAGS_METHOD_DESCRIPTOR
#define QZ_TPFLAGS_METHOD_DESCRIPTOR Py_TPFLAGS_METHOD_DESCRIPTOR
#else
#define QZ_TPFLAGS_METHOD_DESCRIPTOR 0
#endif

// Before 3.9 PyMODINIT_FUNC does not mark the init function as exported, and
// the project builds with hidden symbols by default.
#if PY_VERSION_HEX < 0x03090000 && !defined(_WIN32) && defined(__GNUC__)
#define QZ_MODINIT extern "C" __attribute__((visibility("default"))) PyObject *
#else
#define QZ_MODINIT PyMODINIT_FUNC
#endif

// A C function that a module's shared library exports beside its init
// function (only the fault-injection build has such functions).
#if defined(_WIN32)
#define QZ_EXPORT_C extern "C" __declspec(dllexport)
#elif defined(__GNUC__)
#define QZ_EXPORT_C extern "C" __attribute__((visibility("default")))
#else
#define QZ_EXPORT_C extern "C"
#endif

namespace orvane::capi {

// Whether the interpreter's finalisation has begun: from then on it ends
// every other thread that wants its lock.
inline bool interpreter_finalizing() noexcept {
#if PY_VERSION_HEX >= 0x030D0000
    return Py_IsFinalizing() != 0;
#elif PY_VERSION_HEX >= 0x03070000
    return _Py_IsFinalizing() != 0;
#else
    return _Py_Finalizing != nullptr;
#endif
}

// Whether the calling thread holds the interpreter lock. Unlike
// PyGILState_Check this does not answer yes for everyone once a
// subinterpreter exists.
inline bool holds_interpreter_lock() noexcept {
#if PY_VERSION_HEX >= 0x030D0000
    PyThreadState *current = PyThreadState_GetUnchecked();
#else
    PyThreadState *current = _PyThreadState_UncheckedGet();
#endif
    return current != nullptr && current == PyGILState_GetThisThreadState();
}

// The interpreter that Py_Initialize made.
inline PyInterpreterState *main_interpreter() noexcept {
#if PY_VERSION_HEX >= 0x03070000
    return PyInterpreterState_Main();
#else
    // New interpreters go to the head of the list.
    PyInterpreterState *interp = PyInterpreterState_Head();
    while (interp && PyInterpreterState_Next(interp))
        interp = PyInterpreterState_Next(interp);
    return interp;
#endif
}

} // namespace orvane::capi

#endif // QZ_CAPI_COMPAT_H
