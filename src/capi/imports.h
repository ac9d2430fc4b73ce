// imports.h - the import statements and name lookups of a module body,
// with the host's semantics and messages.
#ifndef QZ_CAPI_IMPORTS_H
#define QZ_CAPI_IMPORTS_H

#include <initializer_list>

#include "ref.h"

namespace orvane::capi {

// An interned str for `text`; NULL with an exception on failure.
Ref intern(const char *text);

// An interned str made by PyUnicode_FromFormat, as long as its pieces need.
Ref intern_format(const char *format, ...);

// `import name` (absolute): the top-level module.
Ref import_module(PyObject *globals, const char *name);

// `from module import a, b, ...` (absolute): binds each name in `globals`.
// A missing name raises ImportError "cannot import name <name>".
int import_names_from(PyObject *globals, const char *module, std::initializer_list<const char *> names);

// `from module import *` (absolute): the names in the module's __all__, or
// else every name of its namespace not starting with an underscore, bound in
// `globals` in the module's order.
int import_star_from(PyObject *globals, const char *module);

// The value of a global name as a function body sees it: the module
// dict, then the built-ins; NameError when neither has it.
Ref lookup_global(PyObject *globals, PyObject *name);
Ref lookup_global(PyObject *globals, const char *name);

} // namespace orvane::capi

#endif // QZ_CAPI_IMPORTS_H
