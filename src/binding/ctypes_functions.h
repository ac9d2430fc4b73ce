// ctypes_functions.h - telling a genuine ctypes function pointer from a
// stand-in: one whose argtypes and restype are set by ctypes' own C setters,
// so that declaring them runs no Python code; and what ctypes hands a C
// function for a pointer argument.
#ifndef QZ_BINDING_CTYPES_FUNCTIONS_H
#define QZ_BINDING_CTYPES_FUNCTIONS_H

#include "../capi/ref.h"

namespace orvane::binding {

bool is_plain_ctypes_function(PyObject *function);

// A plain function whose call is ctypes' own too: the C function receives
// what ctypes makes of each argument by the declared argtypes.
bool calls_as_ctypes(PyObject *function);

// The address ctypes makes of `argument` for a parameter declared c_void_p,
// as an exact int (0 for NULL), made by ctypes' own conversion exactly once;
// `ran_code` tells whether that conversion could run the program's code (an
// `_as_parameter_`, a `__class__`). NULL with ctypes' ArgumentError for
// argument 1 when ctypes refuses the argument.
capi::Ref pointer_argument(PyObject *argument, bool &ran_code);

int init_ctypes_functions();

} // namespace orvane::binding

#endif // QZ_BINDING_CTYPES_FUNCTIONS_H
