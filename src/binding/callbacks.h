// callbacks.h - what crosses the boundary as a record or a callback: the
// response record, the eleven callback prototypes, the record of the ten
// player callbacks and the typing aliases that describe them to programs.
#ifndef QZ_BINDING_CALLBACKS_H
#define QZ_BINDING_CALLBACKS_H

#include <cstdint>

#include "../capi/ref.h"
#include "roles.h"

namespace binding {

// A callback the SDK makes: its prototype and its arguments, each with its
// role; a player event's arguments are named as the parameters of its
// default callable.
struct Signature {
    const char *prototype; // module attribute of the prototype
    Param args[4];
};

inline int arg_count(const Signature &sig) { return count_params(sig.args, 4); }

// The request callback, then the ten player events in record order (events.cpp).
constexpr int kPlayerEventCount = 10;
extern const Signature kRequestSignature;
extern const Signature kPlayerEvents[kPlayerEventCount];

// "PlayStartCallback" for "_SDKPlayerPlayStartCallback": the record field and
// the context attribute of a player event.
const char *event_field(const Signature &event);

// Defines SDKIPCReqResponse, the prototypes, _SDKPlayerCallbackContext and
// the aliases in the module namespace, in that order.
int define_callbacks(PyObject *globals);

} // namespace binding

#endif // QZ_BINDING_CALLBACKS_H
