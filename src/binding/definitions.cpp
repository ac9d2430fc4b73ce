// definitions.cpp - see definitions.h.
#include "definitions.h"

#include <string>

#include "state.h"

namespace binding {

// Helpers that create functions and classes carrying this module's name. A class starts as a
// namespace from new_class_namespace, is filled through set_item, and is then passed to
// make_class. Function names are qualified by owner, as in SDKIPCReqResponse.__init__.
capi::Ref make_function(PyObject *globals, const capi::FunctionDef &def, const char *owner, const char *doc,
                        PyObject *defaults, PyObject *annotations) {
    const std::string qualname = std::string(owner) + "." + def.name;
    capi::Ref qualname_text = capi::Ref::steal(PyUnicode_FromStringAndSize(qualname.data(), qualname.size()));
    if (!qualname_text)
        return capi::Ref();
    capi::FunctionSpec spec{&def, qualname_text.get(), name(Name::Module), doc, globals, defaults, annotations};
    return capi::new_function(spec);
}

capi::Ref new_class_namespace(const char *qualname) {
    capi::Ref ns = capi::Ref::steal(PyDict_New());
    capi::Ref qualname_text = capi::Ref::steal(PyUnicode_FromString(qualname));
    if (!ns || !qualname_text || PyDict_SetItemString(ns.get(), "__module__", name(Name::Module)) < 0 ||
        PyDict_SetItemString(ns.get(), "__qualname__", qualname_text.get()) < 0)
        return capi::Ref();
    return ns;
}

// Calling the metatype with name, bases and namespace lets a custom metaclass, such as that of
// ctypes structures, do its own work.
capi::Ref make_class(PyObject *metatype, const char *class_name, PyObject *bases, PyObject *ns) {
    capi::Ref name_text = capi::Ref::steal(PyUnicode_FromString(class_name));
    if (!name_text)
        return capi::Ref();
    return capi::Ref::steal(PyObject_CallFunctionObjArgs(metatype, name_text.get(), bases, ns, nullptr));
}

// Accepts a null value so that callers can pass on the result of a failed creation untested.
int set_item(PyObject *ns, const char *key, PyObject *value) {
    if (!value)
        return -1;
    return PyDict_SetItemString(ns, key, value);
}

} // namespace binding
