// definitions.h - how a module body defines its functions and classes, as a
// Python class body would: a namespace that starts with __module__ and
// __qualname__, functions that report the module's own name, and the class
// made from the namespace by its metatype.
#ifndef QZ_CAPI_DEFINITIONS_H
#define QZ_CAPI_DEFINITIONS_H

#include "function.h"

namespace orvane::capi {

// A function whose __module__ is `module_name`, whose __qualname__ is
// "<owner>.<name>" and whose globals are `globals`. `doc` (UTF-8),
// `defaults` (tuple) and `annotations` (dict) may be null.
Ref make_function(const FunctionDef &def, PyObject *module_name, const char *owner, PyObject *globals, const char *doc,
                  PyObject *defaults, PyObject *annotations);

// A class namespace holding __module__ and __qualname__.
Ref new_class_namespace(PyObject *module_name, const char *qualname);

// metatype(name, bases, ns).
Ref make_class(PyObject *metatype, const char *name, PyObject *bases, PyObject *ns);

// ns[key] = value, where a null value (a failed step before) fails too.
int set_item(PyObject *ns, const char *key, PyObject *value);

} // namespace orvane::capi

#endif // QZ_CAPI_DEFINITIONS_H
