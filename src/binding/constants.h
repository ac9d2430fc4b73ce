// constants.h - the SDK's numeric codes, published as class attributes of
// QZOpenNative in the order programs see them.
#ifndef QZ_BINDING_CONSTANTS_H
#define QZ_BINDING_CONSTANTS_H

#include <Python.h>

namespace orvane::binding {

// Adds the constants to a class namespace; 0 or -1 with an exception.
int add_constants(PyObject *ns);

} // namespace orvane::binding

#endif // QZ_BINDING_CONSTANTS_H
