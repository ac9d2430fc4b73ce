// ctypes_functions.h - telling a genuine ctypes function pointer from a
// stand-in: one whose argtypes and restype are set by ctypes' own C setters,
// so that declaring them runs no Python code.
#ifndef QZ_BINDING_CTYPES_FUNCTIONS_H
#define QZ_BINDING_CTYPES_FUNCTIONS_H

#include <Python.h>

namespace binding {

bool is_plain_ctypes_function(PyObject *function);

int init_ctypes_functions();

} // namespace binding

#endif // QZ_BINDING_CTYPES_FUNCTIONS_H
