// player_callback_class.h - the class SDKPlayerCallbackContext: the program's
// holder of the ten player event callables, filled with do-nothing defaults.
#ifndef QZ_BINDING_PLAYER_CALLBACK_CLASS_H
#define QZ_BINDING_PLAYER_CALLBACK_CLASS_H

#include "../capi/ref.h"
#include "callbacks.h"

namespace orvane::binding {

// Defines the class in the module namespace.
int define_player_context(PyObject *globals);

// The interned attribute name of a player event ("PlayStartCallback").
PyObject *event_attribute(int event);

} // namespace orvane::binding

#endif // QZ_BINDING_PLAYER_CALLBACK_CLASS_H
