// callbacks.h - what crosses the boundary as a record or a callback: the
// response record, the eleven callback prototypes, the record of the ten
// player callbacks and the typing aliases that describe them to programs.
#ifndef QZ_BINDING_CALLBACKS_H
#define QZ_BINDING_CALLBACKS_H

#include <cstdint>

#include "../capi/ref.h"

namespace binding {

// How one callback argument looks in C and to the program.
enum class Arg : uint8_t {
    Handle,   // opaque pointer, received as int or None; "int" to programs
    Code,     // 32-bit int; "int"
    Text,     // NUL-terminated byte string, received as bytes or None; Any
    Data,     // opaque pointer to data; Any
    Response, // the response record by value; SDKIPCReqResponse
};

struct Signature {
    const char *prototype;   // module attribute of the prototype
    int8_t nargs;
    Arg args[4];
    const char *params[4];   // parameters of a player event's default callable
};

// The request callback, then the ten player events in record order.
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
