// keepalive.h - the function pointers the SDK may still call, kept alive
// while it may, and released at safe points.
//
// Requests. A slot holds only the pointer of its operation's latest call, so
// a second request made before the first is answered would free a pointer
// the SDK still holds. Each call therefore makes its own pointer and keeps
// it until the SDK calls it, or until the call fails (then no answer comes).
//
// Player events. A player's record is released when SDKDeletePlayer removes
// it from the callback dictionary; when that happens while one of the
// player's callbacks runs, or while another SDKDeletePlayer of the same
// player is still inside the SDK, the record is parked until no callback of
// it runs and the last of those deletes has returned. Counting callbacks
// alone would not do: a thread that has entered an entry point but still
// waits for the interpreter lock is not counted yet, and only the return of
// a delete that waited for the player's callbacks rules it out.
//
// Both work through a small forwarder around the program's callable, which
// is what the ctypes prototype wraps: it calls the callable, reports an
// exception exactly as ctypes would, and as its very last step hands what
// may now go to the release list. The list is emptied at the start of the
// next wrapper call, where none of those callbacks can still be running.
#ifndef QZ_BINDING_KEEPALIVE_H
#define QZ_BINDING_KEEPALIVE_H

#include "../capi/ref.h"

namespace orvane::binding {

// The function pointer for a request whose callback is the true value
// `callback`, made with `prototype`. A callable gets a kept-alive pointer
// (`keeper` receives what settle_request needs); anything else, an integer
// address included, goes to the prototype as it is.
capi::Ref make_request_pointer(PyObject *prototype, PyObject *callback, capi::Ref &keeper);

// After the SDK call: `result` is what it returned, or NULL when it raised.
// A failed or refused request gets no answer, so its pointer is let go now.
void settle_request(PyObject *keeper, PyObject *result);

// What the event pointers of one player record share.
capi::Ref new_event_guard();

// The function pointer for one player event: a callable goes through a
// forwarder sharing `guard`; anything else goes to the prototype as it is.
capi::Ref make_event_pointer(PyObject *prototype, PyObject *value, PyObject *guard);

// Lets go of a record taken out of the callback dictionary: at once, or,
// while a callback of it runs or a delete of its player is in progress, once
// the last of them returns.
void release_record(capi::Ref record, PyObject *guard);

// Around the SDK call of SDKDeletePlayer: counts the delete in progress on
// the record `guard` belongs to (none: nothing to count).
void begin_delete(PyObject *guard);
void end_delete(PyObject *guard);

// Releases what the forwarders handed over since the last time.
// 0, or -1 with an exception.
int release_answered();

int init_keepalive();

} // namespace orvane::binding

#endif // QZ_BINDING_KEEPALIVE_H
