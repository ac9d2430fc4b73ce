// player_record_registry.h - packing a program's player context into the C record
// of the ten event callbacks, and the callback dictionary that keeps each
// player's record alive from SDKCreatePlayer until SDKDeletePlayer.
#ifndef QZ_BINDING_PLAYER_RECORD_REGISTRY_H
#define QZ_BINDING_PLAYER_RECORD_REGISTRY_H

#include "../capi/ref.h"

namespace orvane::binding {

// A new _SDKPlayerCallbackContext with one function pointer per event, each
// made from the context's attribute of that name; `guard` receives what the
// record's pointers share.
capi::Ref pack_player_context(PyObject *globals, PyObject *context, capi::Ref &guard);

// A new _SDKPlayerCallbackContext whose ten fields are NULL.
capi::Ref empty_player_record(PyObject *globals);

// After the SDK made the player `handle`: the record goes into the dictionary.
int register_player(PyObject *globals, PyObject *handle, PyObject *record, PyObject *guard);

// After the SDK deleted the player `handle`: its entry, if any, goes.
int unregister_player(PyObject *globals, PyObject *handle);

// Before the SDK deletes the player `handle`: the guard of its record (NULL
// if none), counted as having a delete in progress until end_delete().
capi::Ref begin_player_delete(PyObject *handle);

int init_player_records();

} // namespace orvane::binding

#endif // QZ_BINDING_PLAYER_RECORD_REGISTRY_H
