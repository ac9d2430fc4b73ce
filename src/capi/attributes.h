// attributes.h - attribute reads that give exactly what PyObject_GetAttr
// gives, with a short path for the two shapes the wrappers read on every
// call: an attribute stored in a plain class, and one stored in an
// instance's dict. Whenever the short path could differ from the full
// lookup (a custom metatype or __getattribute__, a descriptor, a name that
// is not found), the full lookup runs.
#ifndef QZ_CAPI_ATTRIBUTES_H
#define QZ_CAPI_ATTRIBUTES_H

#include "ref.h"

namespace orvane::capi {

// cls.<name> (name: an interned str). `pure` (optional) is cleared when
// the read may have run Python code.
Ref class_attribute(PyObject *cls, PyObject *name, bool *pure = nullptr);

// obj.<name> (name: an interned str); `pure` as above.
Ref instance_attribute(PyObject *obj, PyObject *name, bool *pure = nullptr);

int attributes_ready();

} // namespace orvane::capi

#endif // QZ_CAPI_ATTRIBUTES_H
