// engine.h - the one routine that runs every SDK wrapper, and the making of
// the wrappers from their rows.
#ifndef QZ_BINDING_ENGINE_H
#define QZ_BINDING_ENGINE_H

#include <Python.h>

namespace orvane::binding {

// Adds the request callback slots (None) to the class namespace, in row order.
int add_callback_slots(PyObject *ns);

// Adds every wrapper, wrapped in staticmethod, to the class namespace.
int add_wrappers(PyObject *ns, PyObject *globals);

} // namespace orvane::binding

#endif // QZ_BINDING_ENGINE_H
