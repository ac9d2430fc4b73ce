// imports.cpp - see imports.h.
#include "imports.h"

#include <cstdarg>

namespace orvane::capi {
namespace {

// Carries out Python's import statements and global name lookups on a module's globals dict,
// through the C API. The import functions share import_with, and those that bind names fetch them
// from the module and store them in globals one by one, so names bound before a failure stay
// bound. Failures leave a Python exception set.
Ref import_with(PyObject *globals, const char *name, PyObject *fromlist) {
    Ref module_name = Ref::steal(PyUnicode_FromString(name));
    if (!module_name)
        return Ref();
    // Level 0 makes the import absolute. Without a fromlist, importing "a.b" returns the package
    // a; with a non-empty one it returns a.b itself.
    return Ref::steal(PyImport_ImportModuleLevelObject(module_name.get(), globals, nullptr, fromlist, 0));
}

Ref fromlist_of(std::initializer_list<const char *> names) {
    Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(names.size())));
    if (!list)
        return list;
    Py_ssize_t i = 0;
    for (const char *name : names) {
        PyObject *item = PyUnicode_FromString(name);
        if (!item)
            return Ref();
        PyList_SET_ITEM(list.get(), i++, item);
    }
    return list;
}

bool is_private(PyObject *name) {
    // The length test comes first because an empty string has no character 0 to read.
    return PyUnicode_Check(name) && PyUnicode_GET_LENGTH(name) > 0 && PyUnicode_READ_CHAR(name, 0) == '_';
}

} // namespace

Ref intern(const char *text) { return Ref::steal(PyUnicode_InternFromString(text)); }

Ref intern_format(const char *format, ...) {
    va_list pieces;
    va_start(pieces, format);
    PyObject *text = PyUnicode_FromFormatV(format, pieces);
    va_end(pieces);
    // May replace text with an equal string that is already interned, so the pointer is wrapped
    // only afterwards.
    if (text)
        PyUnicode_InternInPlace(&text);
    return Ref::steal(text);
}

Ref import_module(PyObject *globals, const char *name) { return import_with(globals, name, nullptr); }

int import_names_from(PyObject *globals, const char *module, std::initializer_list<const char *> names) {
    Ref fromlist = fromlist_of(names);
    if (!fromlist)
        return -1;
    Ref mod = import_with(globals, module, fromlist.get());
    if (!mod)
        return -1;
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(fromlist.get()); ++i) {
        PyObject *name = PyList_GET_ITEM(fromlist.get(), i); // borrowed
        Ref value = Ref::steal(PyObject_GetAttr(mod.get(), name));
        if (!value) {
            // Only a missing attribute becomes an ImportError; another exception raised by the
            // module's attribute lookup passes through unchanged.
            if (PyErr_ExceptionMatches(PyExc_AttributeError)) {
                PyErr_Clear();
                PyErr_Format(PyExc_ImportError, "cannot import name %S", name);
            }
            return -1;
        }
        if (PyDict_SetItem(globals, name, value.get()) < 0)
            return -1;
    }
    return 0;
}

int import_star_from(PyObject *globals, const char *module) {
    Ref fromlist = fromlist_of({"*"});
    if (!fromlist)
        return -1;
    Ref mod = import_with(globals, module, fromlist.get());
    if (!mod)
        return -1;
    bool skip_private = false;
    Ref all = Ref::steal(PyObject_GetAttrString(mod.get(), "__all__"));
    if (!all) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError))
            return -1;
        // Without __all__ the module's dict supplies the names and those starting with an
        // underscore are skipped. With __all__ they are not filtered: a listed "_x" is bound.
        PyErr_Clear();
        Ref dict = Ref::steal(PyObject_GetAttrString(mod.get(), "__dict__"));
        if (!dict)
            return -1;
        all = Ref::steal(PyMapping_Keys(dict.get()));
        if (!all)
            return -1;
        skip_private = true;
    }
    Ref names = Ref::steal(PySequence_Fast(all.get(), "__all__ must be a sequence"));
    if (!names)
        return -1;
    for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(names.get()); ++i) {
        PyObject *name = PySequence_Fast_GET_ITEM(names.get(), i); // borrowed
        if (skip_private && is_private(name))
            continue;
        Ref value = Ref::steal(PyObject_GetAttr(mod.get(), name));
        if (!value || PyObject_SetItem(globals, name, value.get()) < 0)
            return -1;
    }
    return 0;
}

Ref lookup_global(PyObject *globals, PyObject *name) {
    PyObject *value = PyDict_GetItemWithError(globals, name); // borrowed
    // NULL without an exception means the key is absent; NULL with one means the lookup itself
    // failed, and that error must not be hidden by the builtins or a NameError.
    if (!value && !PyErr_Occurred()) {
        PyObject *builtins = PyEval_GetBuiltins(); // borrowed
        value = builtins ? PyDict_GetItemWithError(builtins, name) : nullptr;
        if (!value && !PyErr_Occurred())
            PyErr_Format(PyExc_NameError, "name '%U' is not defined", name);
    }
    return Ref::borrow(value);
}

Ref lookup_global(PyObject *globals, const char *name) {
    Ref key = intern(name);
    return key ? lookup_global(globals, key.get()) : Ref();
}

} // namespace orvane::capi
