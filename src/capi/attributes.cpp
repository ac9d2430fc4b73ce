// attributes.cpp - see attributes.h.
//
// A class whose metatype is exactly `type` resolves a name the metatype
// does not define (nothing can be added to `type`) through its own MRO, and
// returns a non-descriptor as it is. An object whose type keeps object's
// __getattribute__ and defines nothing of that name resolves it through its
// instance dict first; a __getattr__ only comes in for a name that is not
// there, which takes the full lookup. Both short paths run no Python code.
#include "attributes.h"

namespace capi {
namespace {

PyObject *object_getattribute = nullptr; // borrowed from object's type dict, which lives forever
PyObject *getattribute_name = nullptr;   // interned, kept for the process

// The last type found to keep object's __getattribute__, while its version
// tag says it is unchanged (assigning __getattribute__ to it or to a base
// changes the tag; tags are never reused).
PyTypeObject *generic_type = nullptr;
unsigned int generic_type_tag = 0;

bool uses_generic_getattribute(PyTypeObject *type) {
    if (type->tp_getattro == PyObject_GenericGetAttr)
        return true;
    if (type == generic_type && (type->tp_flags & Py_TPFLAGS_VALID_VERSION_TAG) && type->tp_version_tag == generic_type_tag)
        return true;
    const bool generic = _PyType_Lookup(type, getattribute_name) == object_getattribute;
    if (generic && (type->tp_flags & Py_TPFLAGS_VALID_VERSION_TAG)) {
        generic_type = type;
        generic_type_tag = type->tp_version_tag;
    }
    return generic;
}

Ref full_lookup(PyObject *obj, PyObject *name, bool *pure) {
    if (pure)
        *pure = false;
    return Ref::steal(PyObject_GetAttr(obj, name));
}

} // namespace

int attributes_ready() {
    if (object_getattribute)
        return 0;
    getattribute_name = PyUnicode_InternFromString("__getattribute__");
    if (!getattribute_name)
        return -1;
    object_getattribute = _PyType_Lookup(&PyBaseObject_Type, getattribute_name);
    return object_getattribute ? 0 : -1;
}

Ref class_attribute(PyObject *cls, PyObject *name, bool *pure) {
    if (Py_TYPE(cls) == &PyType_Type) {
        PyObject *value = _PyType_Lookup(reinterpret_cast<PyTypeObject *>(cls), name); // borrowed
        if (value && !Py_TYPE(value)->tp_descr_get)
            return Ref::borrow(value);
    }
    return full_lookup(cls, name, pure);
}

Ref instance_attribute(PyObject *obj, PyObject *name, bool *pure) {
    PyTypeObject *type = Py_TYPE(obj);
    if (object_getattribute && uses_generic_getattribute(type) && !_PyType_Lookup(type, name)) {
        PyObject **dict = _PyObject_GetDictPtr(obj);
        if (dict && *dict) {
            PyObject *value = PyDict_GetItemWithError(*dict, name); // borrowed
            if (value)
                return Ref::borrow(value);
            if (PyErr_Occurred())
                return Ref();
        }
    }
    return full_lookup(obj, name, pure);
}

} // namespace capi
