// callbacks.cpp - see callbacks.h.
#include "callbacks.h"

#include <cstring>
#include <utility>

#include "../capi/imports.h"
#include "definitions.h"
#include "state.h"

namespace binding {

// Builds the ctypes records, callback prototypes and typing aliases in the module's globals from
// the signature tables below. The response record comes first because the request prototype takes
// it by value, and the player record comes after the prototypes because it looks them up by name.
// One signature feeds both its prototype and its alias, so the two views of a callback stay in
// step. The interned names, the empty tuple and the saved initialiser are shared process-wide:
// define_response fills them and response_init reads them for each new record. A failing step
// returns -1 and leaves the names already set in place.
const Signature kRequestSignature = {"_SDKReqCallback", 4, {Arg::Handle, Arg::Response, Arg::Code, Arg::Handle}, {}};

// Row order is a layout rule: row i becomes field i of the player record, so with 8-byte pointers
// PlayStopCallback, row 1, sits at offset 8. nargs must equal the number of listed Arg values,
// because an unlisted slot is zero and reads as Arg::Handle.
const Signature kPlayerEvents[kPlayerEventCount] = {
    {"_SDKPlayerPlayStartCallback", 1, {Arg::Handle}, {"playHandler"}},
    {"_SDKPlayerPlayStopCallback", 2, {Arg::Handle, Arg::Code}, {"pPlayer", "iErrorCode"}},
    {"_SDKPlayerPlayPausedCallback", 1, {Arg::Handle}, {"playHandler"}},
    {"_SDKPlayerPlayTimeCallback", 2, {Arg::Handle, Arg::Code}, {"playHandler", "lPlayTime"}},
    {"_SDKPlayerSnapshotCallback", 3, {Arg::Handle, Arg::Code, Arg::Text}, {"playHandler", "iErrorCode", "pcFilePath"}},
    {"_SDKPlayerRecordStartCallback", 1, {Arg::Handle}, {"playHandler"}},
    {"_SDKPlayerRecordStopCallback", 3, {Arg::Handle, Arg::Code, Arg::Text}, {"playHandler", "iErrorCode", "pcFilePath"}},
    {"_SDKPlayerRecordDurationCallback", 2, {Arg::Handle, Arg::Code}, {"playHandler", "llRecordTime"}},
    {"_SDKPlayerChangeQualityCallback", 2, {Arg::Handle, Arg::Code}, {"playHandler", "iQuality"}},
    {"_SDKPlayerReceiveDataCallback", 3, {Arg::Handle, Arg::Data, Arg::Code}, {"playHandler", "pucData", "iDataLength"}},
};

// The result points into the row's own string, so nothing is allocated or freed. The prefix is
// skipped by length without a test, so each event name must start with it.
const char *event_field(const Signature &event) { return event.prototype + std::strlen("_SDKPlayer"); }

namespace {

constexpr const char *kResponseName = "SDKIPCReqResponse";
constexpr const char *kPlayerRecordName = "_SDKPlayerCallbackContext";
// Order matters twice: it lays out the C record, with 4-byte ints at offsets 0, 4 and 8, and it
// pairs each name with the default of the same index.
constexpr const char *kResponseFields[] = {"mReqID", "mError", "mRval"};
constexpr long kResponseDefaults[] = {0, 1, 0}; // mError starts as 1, not 0

// ---- SDKIPCReqResponse.__init__ ----------------------------------------------

capi::ProcessRef response_field_names[3];
capi::ProcessRef no_args;
initproc structure_init = nullptr;

// Runs the base initialiser with no arguments, then sets the three defaults through ordinary
// attribute writes, which ctypes turns into stores in the record's memory.
PyObject *response_init(capi::FunctionObject *, PyObject *const *argv) {
    PyObject *self = argv[0];
    // Goes through the saved base tp_init, since looking the initialiser up on the object's own
    // type would lead back here.
    if (structure_init(self, no_args.get(), nullptr) < 0)
        return nullptr;
    for (int i = 0; i < 3; ++i) {
        capi::Ref value = capi::Ref::steal(PyLong_FromLong(kResponseDefaults[i]));
        if (!value || PyObject_SetAttr(self, response_field_names[i].get(), value.get()) < 0)
            return nullptr;
    }
    Py_RETURN_NONE;
}

// One parameter, self, and it is required; there are no locals, text parameters or private data.
const capi::FunctionDef kResponseInit = {"__init__", capi::kSelfOnly, 1, 1, 0, 0, response_init, nullptr};

// ---- helpers -----------------------------------------------------------------

capi::Ref pair(const char *field, PyObject *type) {
    return capi::Ref::steal(Py_BuildValue("(sO)", field, type));
}

// A list of (field, type) pairs for _fields_, consuming nothing.
capi::Ref field_list(const char *const *fields, PyObject *const *types, int n) {
    capi::Ref list = capi::Ref::steal(PyList_New(n));
    if (!list)
        return list;
    for (int i = 0; i < n; ++i) {
        capi::Ref item = pair(fields[i], types[i]);
        if (!item)
            return capi::Ref();
        // The list takes over the reference. An earlier return leaves NULL slots, which list
        // deallocation accepts.
        PyList_SET_ITEM(list.get(), i, item.release());
    }
    return list;
}

// init may be null, as it is for the player record, which then keeps the initialiser inherited
// from Structure.
capi::Ref make_structure(const char *class_name, PyObject *fields, PyObject *init) {
    PyObject *structure = ctype(CType::Structure);
    capi::Ref ns = new_class_namespace(class_name);
    capi::Ref bases = capi::Ref::steal(PyTuple_Pack(1, structure));
    if (!ns || !bases || set_item(ns.get(), "_fields_", fields) < 0)
        return capi::Ref();
    if (init && set_item(ns.get(), "__init__", init) < 0)
        return capi::Ref();
    // Calls Structure's own metaclass rather than type, because the metaclass is what reads
    // _fields_ and computes the layout.
    return make_class(reinterpret_cast<PyObject *>(Py_TYPE(structure)), class_name, bases.get(), ns.get());
}

int define_response(PyObject *globals) {
    for (int i = 0; i < 3; ++i) {
        capi::Ref text = capi::intern(kResponseFields[i]);
        if (!text)
            return -1;
        response_field_names[i].reset(std::move(text));
    }
    no_args.reset(capi::Ref::steal(PyTuple_New(0)));
    if (!no_args)
        return -1;
    structure_init = reinterpret_cast<PyTypeObject *>(ctype(CType::Structure))->tp_init;
    PyObject *c_int = ctype(CType::Int);
    PyObject *const types[] = {c_int, c_int, c_int};
    capi::Ref fields = field_list(kResponseFields, types, 3);
    capi::Ref init = make_function(globals, kResponseInit, kResponseName, nullptr, nullptr, nullptr);
    if (!fields || !init)
        return -1;
    capi::Ref cls = make_structure(kResponseName, fields.get(), init.get());
    // If the class could not be made, the null value makes set_item return -1, so no separate test
    // is needed.
    return set_item(globals, kResponseName, cls.get());
}

// The C type of an argument in a prototype; the response record is the one
// defined above.
PyObject *c_type_of(Arg arg, PyObject *response) {
    switch (arg) {
    case Arg::Code:
        return ctype(CType::Int);
    case Arg::Text:
        return ctype(CType::CharP);
    case Arg::Response:
        return response;
    case Arg::Handle:
    case Arg::Data:
        break;
    }
    return ctype(CType::VoidP);
}

// What programs see for an argument in an alias.
PyObject *alias_type_of(Arg arg, PyObject *response, PyObject *any) {
    switch (arg) {
    case Arg::Handle:
    case Arg::Code:
        return reinterpret_cast<PyObject *>(&PyLong_Type);
    case Arg::Response:
        return response;
    case Arg::Text:
    case Arg::Data:
        break;
    }
    return any;
}

// CFUNCTYPE(None, <C types>) for one signature.
capi::Ref make_prototype(PyObject *cfunctype, const Signature &sig, PyObject *response) {
    // One slot more than the arguments, because slot 0 holds the result type. The snapshot event
    // gives (None, VoidP, Int, CharP).
    capi::Ref args = capi::Ref::steal(PyTuple_New(sig.nargs + 1));
    if (!args)
        return args;
    Py_INCREF(Py_None);
    PyTuple_SET_ITEM(args.get(), 0, Py_None);
    for (int i = 0; i < sig.nargs; ++i) {
        PyObject *type = c_type_of(sig.args[i], response);
        Py_INCREF(type);
        PyTuple_SET_ITEM(args.get(), i + 1, type);
    }
    return capi::Ref::steal(PyObject_Call(cfunctype, args.get(), nullptr));
}

// Callable[[<program types>], None] for one signature.
capi::Ref make_alias(PyObject *callable, const Signature &sig, PyObject *response, PyObject *any) {
    // The parameter types go in a list nested in the key, as in a written Callable[[...], None].
    // The snapshot event gives Callable[[int, int, Any], None].
    capi::Ref params = capi::Ref::steal(PyList_New(sig.nargs));
    if (!params)
        return params;
    for (int i = 0; i < sig.nargs; ++i) {
        PyObject *type = alias_type_of(sig.args[i], response, any);
        Py_INCREF(type);
        PyList_SET_ITEM(params.get(), i, type);
    }
    capi::Ref key = capi::Ref::steal(PyTuple_Pack(2, params.get(), Py_None));
    return key ? capi::Ref::steal(PyObject_GetItem(callable, key.get())) : capi::Ref();
}

// Calls `step` for the request signature, then for each player event.
template <typename Step> int for_each_signature(Step step) {
    if (step(kRequestSignature) < 0)
        return -1;
    for (const Signature &event : kPlayerEvents) {
        if (step(event) < 0)
            return -1;
    }
    return 0;
}

// CFUNCTYPE is read from the module's globals, so it must be there before this runs.
int define_prototypes(PyObject *globals, PyObject *response) {
    capi::Ref cfunctype = capi::lookup_global(globals, "CFUNCTYPE");
    if (!cfunctype)
        return -1;
    return for_each_signature([&](const Signature &sig) {
        capi::Ref prototype = make_prototype(cfunctype.get(), sig, response);
        return set_item(globals, sig.prototype, prototype.get());
    });
}

int define_player_record(PyObject *globals) {
    const char *fields[kPlayerEventCount];
    // Owns the prototypes while types only borrows them; both must last until field_list has put
    // them into its pairs.
    capi::Ref prototypes[kPlayerEventCount];
    PyObject *types[kPlayerEventCount];
    for (int i = 0; i < kPlayerEventCount; ++i) {
        fields[i] = event_field(kPlayerEvents[i]);
        prototypes[i] = capi::lookup_global(globals, kPlayerEvents[i].prototype);
        if (!prototypes[i])
            return -1;
        types[i] = prototypes[i].get();
    }
    capi::Ref list = field_list(fields, types, kPlayerEventCount);
    if (!list)
        return -1;
    capi::Ref cls = make_structure(kPlayerRecordName, list.get(), nullptr);
    return set_item(globals, kPlayerRecordName, cls.get());
}

int define_aliases(PyObject *globals, PyObject *response) {
    capi::Ref callable = capi::lookup_global(globals, "Callable");
    capi::Ref any = capi::lookup_global(globals, "Any");
    if (!callable || !any)
        return -1;
    return for_each_signature([&](const Signature &sig) {
        capi::Ref alias = make_alias(callable.get(), sig, response, any.get());
        // Skipping one character drops the underscore, so _SDKReqCallback is published as
        // SDKReqCallback, the name the wrappers' annotations look up.
        return set_item(globals, sig.prototype + 1, alias.get());
    });
}

} // namespace

int define_callbacks(PyObject *globals) {
    if (define_response(globals) < 0)
        return -1;
    // Read back from the globals because define_response returns only a status; this reference
    // keeps the class alive through the later steps.
    capi::Ref response = capi::lookup_global(globals, kResponseName);
    if (!response || define_prototypes(globals, response.get()) < 0 || define_player_record(globals) < 0)
        return -1;
    return define_aliases(globals, response.get());
}

} // namespace binding
