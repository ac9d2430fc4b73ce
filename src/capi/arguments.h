// arguments.h - binds a call's arguments to a function's parameters.
#ifndef QZ_CAPI_ARGUMENTS_H
#define QZ_CAPI_ARGUMENTS_H

#include "function.h"

namespace orvane::capi {

// Fills out[0 .. def.nparams) with borrowed references to the arguments of
// the call (args: tuple, kwargs: dict or NULL), the defaults tuple supplying
// the trailing parameters that were not given, then tests the text
// parameters in parameter order. 0 on success, -1 with a TypeError set.
int bind_arguments(const FunctionDef &def, PyObject *defaults, PyObject *args, PyObject *kwargs, PyObject **out);

// The TypeError for a text parameter that is neither exactly str nor None.
void raise_text_type_error(const char *param, PyObject *given);

} // namespace orvane::capi

#endif // QZ_CAPI_ARGUMENTS_H
