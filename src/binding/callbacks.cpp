// callbacks.cpp - see callbacks.h.
#include "callbacks.h"

#include <utility>

#include "../capi/imports.h"
#include "definitions.h"
#include "state.h"

namespace binding {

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

PyObject *response_init(capi::FunctionObject *, PyObject *const *argv, PyObject *) {
    PyObject *self = argv[0];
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
    if (set_item(globals, kResponseName, cls.get()) < 0)
        return -1;
    set_response_ctype(std::move(cls));
    return 0;
}

// What programs see for an argument in an alias: the annotation "int" as
// the type itself.
PyObject *alias_type_of(const Param &arg, PyObject *any) {
    switch (traits(arg.role).annotation) {
    case Annotation::Int:
        return reinterpret_cast<PyObject *>(&PyLong_Type);
    case Annotation::Response:
        return ctype(CType::Response);
    default:
        break;
    }
    return any;
}

// CFUNCTYPE(None, <C types>) for one signature.
capi::Ref make_prototype(PyObject *cfunctype, const Signature &sig) {
    const int nargs = arg_count(sig);
    capi::Ref args = capi::Ref::steal(PyTuple_New(nargs + 1));
    if (!args)
        return args;
    Py_INCREF(Py_None);
    PyTuple_SET_ITEM(args.get(), 0, Py_None);
    for (int i = 0; i < nargs; ++i) {
        PyObject *type = ctype(traits(sig.args[i].role).ctype);
        Py_INCREF(type);
        PyTuple_SET_ITEM(args.get(), i + 1, type);
    }
    return capi::Ref::steal(PyObject_Call(cfunctype, args.get(), nullptr));
}

// Callable[[<program types>], None] for one signature.
capi::Ref make_alias(PyObject *callable, const Signature &sig, PyObject *any) {
    const int nargs = arg_count(sig);
    capi::Ref params = capi::Ref::steal(PyList_New(nargs));
    if (!params)
        return params;
    for (int i = 0; i < nargs; ++i) {
        PyObject *type = alias_type_of(sig.args[i], any);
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

int define_prototypes(PyObject *globals) {
    capi::Ref cfunctype = capi::lookup_global(globals, "CFUNCTYPE");
    if (!cfunctype)
        return -1;
    return for_each_signature([&](const Signature &sig) {
        capi::Ref prototype = make_prototype(cfunctype.get(), sig);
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

int define_aliases(PyObject *globals) {
    capi::Ref callable = capi::lookup_global(globals, "Callable");
    capi::Ref any = capi::lookup_global(globals, "Any");
    if (!callable || !any)
        return -1;
    return for_each_signature([&](const Signature &sig) {
        capi::Ref alias = make_alias(callable.get(), sig, any.get());
        return set_item(globals, sig.prototype + 1, alias.get());
    });
}

} // namespace

int define_callbacks(PyObject *globals) {
    if (define_response(globals) < 0 || define_prototypes(globals) < 0 || define_player_record(globals) < 0)
        return -1;
    return define_aliases(globals);
}

} // namespace binding
