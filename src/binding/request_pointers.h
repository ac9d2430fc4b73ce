// request_pointers.h - the function pointers that request calls hand to the
// SDK, kept alive until the SDK has called them.
//
// A slot holds only the pointer of its operation's latest call, so a second
// request made before the first one is answered would free a pointer the SDK
// still holds. Each call therefore makes its own pointer and keeps it
// referenced until the SDK calls it, or until the call fails (then no answer
// comes). The pointer is made from a small forwarder around the program's
// callable: calling the forwarder marks the pointer answered, and answered
// pointers are released at the next safe point, never while one runs.
#ifndef QZ_BINDING_REQUEST_POINTERS_H
#define QZ_BINDING_REQUEST_POINTERS_H

#include "../capi/ref.h"

namespace binding {

// The function pointer for a request whose callback is the true value
// `callback`, made with `prototype`. A callable gets a kept-alive pointer
// (`keeper` receives what settle_request needs); anything else, an integer
// address included, goes to the prototype as it is.
capi::Ref make_request_pointer(PyObject *prototype, PyObject *callback, capi::Ref &keeper);

// After the SDK call: `result` is what it returned, or NULL when it raised.
// A failed or refused request gets no answer, so its pointer is let go now.
void settle_request(PyObject *keeper, PyObject *result);

// Releases the pointers the SDK has called since the last time. Called where
// no callback of them can be running: at the start of a wrapper call.
// 0, or -1 with an exception.
int release_answered();

int init_request_pointers();

} // namespace binding

#endif // QZ_BINDING_REQUEST_POINTERS_H
