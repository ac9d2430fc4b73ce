// definitions.cpp - see definitions.h.
#include "definitions.h"

namespace orvane::capi {

Ref make_function(const FunctionDef &def, PyObject *module_name, const char *owner, PyObject *globals, const char *doc,
                  PyObject *defaults, PyObject *annotations) {
    Ref qualname_text = Ref::steal(PyUnicode_FromFormat("%s.%s", owner, def.name));
    if (!qualname_text)
        return Ref();
    FunctionSpec spec{&def, qualname_text.get(), module_name, doc, globals, defaults, annotations};
    return new_function(spec);
}

Ref new_class_namespace(PyObject *module_name, const char *qualname) {
    Ref ns = Ref::steal(PyDict_New());
    Ref qualname_text = Ref::steal(PyUnicode_FromString(qualname));
    if (!ns || !qualname_text || PyDict_SetItemString(ns.get(), "__module__", module_name) < 0 ||
        PyDict_SetItemString(ns.get(), "__qualname__", qualname_text.get()) < 0)
        return Ref();
    return ns;
}

Ref make_class(PyObject *metatype, const char *class_name, PyObject *bases, PyObject *ns) {
    Ref name_text = Ref::steal(PyUnicode_FromString(class_name));
    if (!name_text)
        return Ref();
    return Ref::steal(PyObject_CallFunctionObjArgs(metatype, name_text.get(), bases, ns, nullptr));
}

int set_item(PyObject *ns, const char *key, PyObject *value) {
    if (!value)
        return -1;
    return PyDict_SetItemString(ns, key, value);
}

} // namespace orvane::capi
