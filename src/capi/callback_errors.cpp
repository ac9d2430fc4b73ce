// callback_errors.cpp - see callback_errors.h. How ctypes reports differs by
// version (see compat.h); each branch repeats what that version's ctypes does.
#include "callback_errors.h"

#if PY_VERSION_HEX < 0x03080000
#include <frameobject.h>
#endif

#include "ref.h"

namespace orvane::capi {

#if PY_VERSION_HEX < 0x03080000
namespace {

// Before 3.8 ctypes adds a frame naming its own source line to the traceback
// and prints it with PyErr_Print (which also sets sys.last_*).
constexpr int kCtypesCallLine = PY_VERSION_HEX >= 0x03070000 ? 232 : 234;

void add_ctypes_frame() {
    Ref filename = Ref::steal(PyUnicode_DecodeFSDefault("_ctypes/callbacks.c"));
    Ref funcname = Ref::steal(PyUnicode_FromString("'calling callback function'"));
    Ref globals = Ref::steal(PyDict_New());
    Ref no_names = Ref::steal(PyTuple_New(0));
    Ref no_bytes = Ref::steal(PyBytes_FromString(""));
    if (!filename || !funcname || !globals || !no_names || !no_bytes)
        return;
    Ref code = Ref::steal(reinterpret_cast<PyObject *>(
        PyCode_New(0, 0, 0, 0, 0, no_bytes.get(), no_names.get(), no_names.get(), no_names.get(), no_names.get(),
                   no_names.get(), filename.get(), funcname.get(), kCtypesCallLine, no_bytes.get())));
    if (!code)
        return;
    PyFrameObject *frame =
        PyFrame_New(PyThreadState_Get(), reinterpret_cast<PyCodeObject *>(code.get()), globals.get(), nullptr);
    Ref frame_ref = Ref::steal(reinterpret_cast<PyObject *>(frame));
    if (!frame)
        return;
    frame->f_lineno = kCtypesCallLine;
    PyTraceBack_Here(frame);
}

} // namespace
#endif

void report_callback_error(PyObject *callable) {
#if PY_VERSION_HEX >= 0x030D0000
    PyErr_FormatUnraisable("Exception ignored on calling ctypes callback function %R", callable);
#elif PY_VERSION_HEX >= 0x03080000
    _PyErr_WriteUnraisableMsg("on calling ctypes callback function", callable);
#else
    (void)callable;
    // The frame is added while the callable's exception is pending, as ctypes does.
    add_ctypes_frame();
    PyErr_Print();
#endif
}

} // namespace orvane::capi
