// definitions.h - how the module body defines its functions and classes:
// everything reports "sdk.QZOpenNative" as its module, whatever name the
// module was imported under.
#ifndef QZ_BINDING_DEFINITIONS_H
#define QZ_BINDING_DEFINITIONS_H

#include "../capi/function.h"

namespace binding {

// A function whose __qualname__ is "<owner>.<name>" and whose globals are the
// module's namespace. `defaults` (tuple) and `annotations` (dict) may be NULL.
capi::Ref make_function(PyObject *globals, const capi::FunctionDef &def, const char *owner, const char *doc,
                        PyObject *defaults, PyObject *annotations);

// A class namespace holding __module__ and __qualname__, as a class body starts.
capi::Ref new_class_namespace(const char *qualname);

// Creates the class `name` from its namespace with `metatype` (the type of
// the first base, or `type` when there is no base).
capi::Ref make_class(PyObject *metatype, const char *name, PyObject *bases, PyObject *ns);

// Stores `value` in the mapping `ns` under `key`; consumes nothing.
int set_item(PyObject *ns, const char *key, PyObject *value);

} // namespace binding

#endif // QZ_BINDING_DEFINITIONS_H
