// ctypes_functions.cpp - see ctypes_functions.h.
#include "ctypes_functions.h"

#include <utility>

#include "../capi/ref.h"

namespace binding {
namespace {

// Recognises function pointers whose argtypes and restype still resolve to the setters found on
// ctypes' base type. init_ctypes_functions must run first to record the base and both setters;
// until then the test answers false. A positive answer is remembered for one type, so repeated
// calls on that type skip the lookups.
capi::ProcessRef function_base;  // ctypes._CFuncPtr
capi::ProcessRef argtypes_name, restype_name;
PyObject *argtypes_setter = nullptr; // borrowed from _CFuncPtr's dict
PyObject *restype_setter = nullptr;

// The last type found plain, while its version tag says it is unchanged.
PyTypeObject *plain_type = nullptr;
unsigned int plain_type_tag = 0;

// The address alone is not enough: CPython invalidates the version tag when a type or one of its
// bases changes, which forces a full check.
bool type_is_current(PyTypeObject *type) {
    return type == plain_type && (type->tp_flags & Py_TPFLAGS_VALID_VERSION_TAG) &&
           type->tp_version_tag == plain_type_tag;
}

} // namespace

int init_ctypes_functions() {
    if (function_base)
        return 0;
    capi::Ref ctypes = capi::Ref::steal(PyImport_ImportModule("ctypes"));
    capi::Ref base = ctypes ? capi::Ref::steal(PyObject_GetAttrString(ctypes.get(), "_CFuncPtr")) : capi::Ref();
    capi::Ref argtypes = capi::Ref::steal(PyUnicode_InternFromString("argtypes"));
    capi::Ref restype = capi::Ref::steal(PyUnicode_InternFromString("restype"));
    if (!base || !argtypes || !restype)
        return -1;
    if (!PyType_Check(base.get())) {
        PyErr_SetString(PyExc_TypeError, "ctypes._CFuncPtr is not a type");
        return -1;
    }
    auto *type = reinterpret_cast<PyTypeObject *>(base.get());
    // Looks in the type's MRO and yields the raw descriptor, without invoking it.
    argtypes_setter = _PyType_Lookup(type, argtypes.get());
    restype_setter = _PyType_Lookup(type, restype.get());
    argtypes_name.reset(std::move(argtypes));
    restype_name.reset(std::move(restype));
    // Set last, because a non-null function_base marks initialisation as done.
    function_base.reset(std::move(base));
    return 0;
}

bool is_plain_ctypes_function(PyObject *function) {
    PyTypeObject *type = Py_TYPE(function);
    if (type_is_current(type))
        return true;
    const bool plain = function_base &&
                       PyObject_TypeCheck(function, reinterpret_cast<PyTypeObject *>(function_base.get())) &&
                       type->tp_setattro == PyObject_GenericSetAttr && argtypes_setter &&
                       _PyType_Lookup(type, argtypes_name.get()) == argtypes_setter &&
                       _PyType_Lookup(type, restype_name.get()) == restype_setter;
    // Without a valid tag a later change could go unnoticed, so the result is not kept.
    if (plain && (type->tp_flags & Py_TPFLAGS_VALID_VERSION_TAG)) {
        plain_type = type;
        plain_type_tag = type->tp_version_tag;
    }
    return plain;
}

} // namespace binding
