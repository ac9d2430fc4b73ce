// state.h - process-wide objects of the binding module: interned names and
// the ctypes objects every call uses. They are made while the module body
// runs and live until the process ends (the module is initialised once).
#ifndef QZ_BINDING_STATE_H
#define QZ_BINDING_STATE_H

#include "../capi/ref.h"
#include "roles.h"

namespace binding {

enum class Name {
    Module,       // "sdk.QZOpenNative": __module__ of everything defined here
    ClassName,    // "QZOpenNative": the module global the wrappers read the class through
    Lib,          // "_QZOpenNative__lib"
    Argtypes,
    Restype,
    ReqPrototype, // "_SDKReqCallback"
    IntText,      // "int": annotation text
    UnicodeText,  // "unicode": annotation text
    Return,       // "return": annotation key
    Count
};

extern capi::ProcessRef names[static_cast<int>(Name::Count)];

inline PyObject *name(Name which) { return names[static_cast<int>(which)].get(); } // borrowed, interned

extern capi::ProcessRef ctypes[static_cast<int>(CType::Count)];

inline PyObject *ctype(CType which) { return ctypes[static_cast<int>(which)].get(); } // borrowed: the ctypes type

// CType::Response, once the record is defined.
void set_response_ctype(capi::Ref record);

// Makes the interned names; 0 or -1 with an exception.
int init_names();

// Takes the ctypes types from the module namespace after `from ctypes import *`.
int init_ctypes(PyObject *globals);

} // namespace binding

#endif // QZ_BINDING_STATE_H
