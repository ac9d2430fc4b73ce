// ctypes_functions.cpp - see ctypes_functions.h.
#include "ctypes_functions.h"

#include <cstdint>
#include <utility>

#include "state.h"

namespace orvane::binding {
namespace {

capi::ProcessRef function_base; // ctypes._CFuncPtr
capi::ProcessRef same_pointer;  // PYFUNCTYPE(c_void_p, c_void_p) of pass_through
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

// Called through ctypes, it gives back the address ctypes made of its
// argument.
void *pass_through(void *pointer) { return pointer; }

// PYFUNCTYPE(c_void_p, c_void_p)(<address of pass_through>); PYFUNCTYPE keeps
// the interpreter lock over a call that needs no releasing.
capi::Ref pass_through_function(PyObject *ctypes_module) {
    PyObject *c_void_p = ctype(CType::VoidP);
    capi::Ref factory = capi::Ref::steal(PyObject_GetAttrString(ctypes_module, "PYFUNCTYPE"));
    capi::Ref prototype =
        factory ? capi::Ref::steal(PyObject_CallFunctionObjArgs(factory.get(), c_void_p, c_void_p, nullptr))
                : capi::Ref();
    void *(*entry)(void *) = pass_through;
    capi::Ref address = capi::Ref::steal(PyLong_FromUnsignedLongLong(reinterpret_cast<std::uintptr_t>(entry)));
    if (!prototype || !address)
        return capi::Ref();
    return capi::Ref::steal(PyObject_CallFunctionObjArgs(prototype.get(), address.get(), nullptr));
}

} // namespace

int init_ctypes_functions() {
    if (function_base)
        return 0;
    capi::Ref ctypes = capi::Ref::steal(PyImport_ImportModule("ctypes"));
    capi::Ref base = ctypes ? capi::Ref::steal(PyObject_GetAttrString(ctypes.get(), "_CFuncPtr")) : capi::Ref();
    capi::Ref argtypes = capi::Ref::steal(PyUnicode_InternFromString("argtypes"));
    capi::Ref restype = capi::Ref::steal(PyUnicode_InternFromString("restype"));
    capi::Ref probe = ctypes ? pass_through_function(ctypes.get()) : capi::Ref();
    if (!base || !argtypes || !restype || !probe)
        return -1;
    if (!PyType_Check(base.get())) {
        PyErr_SetString(PyExc_TypeError, "ctypes._CFuncPtr is not a type");
        return -1;
    }
    auto *type = reinterpret_cast<PyTypeObject *>(base.get());
    argtypes_setter = _PyType_Lookup(type, argtypes.get());
    restype_setter = _PyType_Lookup(type, restype.get());
    argtypes_name.reset(std::move(argtypes));
    restype_name.reset(std::move(restype));
    same_pointer.reset(std::move(probe));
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

bool calls_as_ctypes(PyObject *function) {
    return is_plain_ctypes_function(function) &&
           Py_TYPE(function)->tp_call == reinterpret_cast<PyTypeObject *>(function_base.get())->tp_call;
}

capi::Ref pointer_argument(PyObject *argument, bool &ran_code) {
    // What ctypes does itself, without Python code: None is NULL, an int
    // (a subclass by its value, whatever it says it equals) is reduced
    // modulo 2**64.
    ran_code = false;
    if (argument == Py_None)
        return capi::Ref::steal(PyLong_FromLong(0));
    if (PyLong_Check(argument))
        return capi::Ref::steal(PyLong_FromUnsignedLongLong(PyLong_AsUnsignedLongLongMask(argument)));
    // Anything else goes through ctypes' conversion, once.
    ran_code = true;
    capi::Ref address = capi::Ref::steal(PyObject_CallFunctionObjArgs(same_pointer.get(), argument, nullptr));
    if (address.get() == Py_None)
        return capi::Ref::steal(PyLong_FromLong(0));
    return address;
}

} // namespace orvane::binding
