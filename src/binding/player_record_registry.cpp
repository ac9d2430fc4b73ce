// player_record_registry.cpp - see player_record_registry.h.
//
// Beside the callback dictionary (handle -> record, which programs see) the
// module keeps handle -> guard, the shared state of the record's forwarders,
// so that a record deleted while one of its callbacks runs can be kept until
// that callback has returned.
#include "player_record_registry.h"

#include <utility>

#include "../capi/attributes.h"
#include "../capi/imports.h"
#include "callbacks.h"
#include "keepalive.h"
#include "player_callback_class.h"
#include "state.h"

namespace orvane::binding {
namespace {

capi::ProcessRef guards;          // handle -> guard
capi::ProcessRef record_class;    // "_SDKPlayerCallbackContext"
capi::ProcessRef dictionary_name; // "_QZOpenNative__SDKPlayerCallbackContextCallbackDic"
capi::ProcessRef prototype_names[kPlayerEventCount];

capi::Ref new_record(PyObject *globals) {
    capi::Ref cls = capi::lookup_global(globals, record_class.get());
    return cls ? capi::Ref::steal(PyObject_CallFunctionObjArgs(cls.get(), nullptr)) : capi::Ref();
}

capi::Ref callback_dictionary(PyObject *globals) {
    capi::Ref cls = capi::lookup_global(globals, name(Name::ClassName));
    return cls ? capi::class_attribute(cls.get(), dictionary_name.get()) : capi::Ref();
}

// The guard kept for `handle` (NULL if none).
capi::Ref find_guard(PyObject *handle) {
    PyObject *guard = PyDict_GetItemWithError(guards.get(), handle); // borrowed
    if (!guard)
        PyErr_Clear();
    return capi::Ref::borrow(guard);
}

// The guard kept for `handle`, taken out of the table (NULL if none).
capi::Ref take_guard(PyObject *handle) {
    capi::Ref held = find_guard(handle);
    if (held && PyDict_DelItem(guards.get(), handle) < 0)
        PyErr_Clear();
    return held;
}

} // namespace

int init_player_records() {
    if (guards)
        return 0;
    capi::Ref table = capi::Ref::steal(PyDict_New());
    capi::Ref cls = capi::intern("_SDKPlayerCallbackContext");
    capi::Ref dictionary = capi::intern("_QZOpenNative__SDKPlayerCallbackContextCallbackDic");
    if (!table || !cls || !dictionary)
        return -1;
    for (int i = 0; i < kPlayerEventCount; ++i) {
        capi::Ref prototype = capi::intern(kPlayerEvents[i].prototype);
        if (!prototype)
            return -1;
        prototype_names[i].reset(std::move(prototype));
    }
    record_class.reset(std::move(cls));
    dictionary_name.reset(std::move(dictionary));
    guards.reset(std::move(table));
    return 0;
}

capi::Ref empty_player_record(PyObject *globals) { return new_record(globals); }

capi::Ref pack_player_context(PyObject *globals, PyObject *context, capi::Ref &guard) {
    capi::Ref record = new_record(globals);
    capi::Ref shared = record ? new_event_guard() : capi::Ref();
    if (!shared)
        return capi::Ref();
    for (int i = 0; i < kPlayerEventCount; ++i) {
        PyObject *field = event_attribute(i);
        capi::Ref value = capi::Ref::steal(PyObject_GetAttr(context, field));
        capi::Ref prototype = value ? capi::lookup_global(globals, prototype_names[i].get()) : capi::Ref();
        capi::Ref pointer = prototype ? make_event_pointer(prototype.get(), value.get(), shared.get()) : capi::Ref();
        if (!pointer || PyObject_SetAttr(record.get(), field, pointer.get()) < 0)
            return capi::Ref();
    }
    guard = std::move(shared);
    return record;
}

int register_player(PyObject *globals, PyObject *handle, PyObject *record, PyObject *guard) {
    capi::Ref dictionary = callback_dictionary(globals);
    const int present = dictionary ? PySequence_Contains(dictionary.get(), handle) : -1;
    if (present < 0)
        return -1;
    // A record replaced under an equal handle goes like a deleted one.
    capi::Ref replaced = present ? capi::Ref::steal(PyObject_GetItem(dictionary.get(), handle)) : capi::Ref();
    if (present && !replaced)
        return -1;
    capi::Ref replaced_guard = present ? take_guard(handle) : capi::Ref();
    if (PyObject_SetItem(dictionary.get(), handle, record) < 0 || PyDict_SetItem(guards.get(), handle, guard) < 0)
        return -1;
    release_record(std::move(replaced), replaced_guard.get());
    return 0;
}

capi::Ref begin_player_delete(PyObject *handle) {
    capi::Ref guard = find_guard(handle);
    begin_delete(guard.get());
    return guard;
}

int unregister_player(PyObject *globals, PyObject *handle) {
    capi::Ref dictionary = callback_dictionary(globals);
    if (!dictionary)
        return -1;
    const int present = PySequence_Contains(dictionary.get(), handle);
    if (present <= 0)
        return present;
    capi::Ref record = capi::Ref::steal(PyObject_GetItem(dictionary.get(), handle));
    if (!record || PyObject_DelItem(dictionary.get(), handle) < 0)
        return -1;
    capi::Ref guard = take_guard(handle);
    release_record(std::move(record), guard.get());
    return 0;
}

} // namespace orvane::binding
