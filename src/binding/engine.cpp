// engine.cpp - see engine.h.
//
// A wrapper call, after its arguments are bound and its text parameters
// tested, by the roles of its row:
//   0. what the SDK has finished calling back is released (a safe point);
//   1. a Callback stores the function pointer made from it (None for a false
//      callback) in the request's slot; PlayerCallbacks are packed into a
//      record of the player's callbacks;
//   2. the SDK function's argtypes are set to a new list, then its restype;
//   3. a DeletedPlayer becomes the player pointer ctypes makes of it, made
//      once, and the delete counts itself as in progress on the record kept
//      under that pointer until it returns;
//   4. the texts are encoded and the SDK function is called with the
//      arguments in parameter order, the request's own function pointer (or
//      the player's record, or the player pointer) in the place of its
//      parameter;
//   5. the packed record is registered under the new player's handle; the
//      deleted player's record is removed.
// The class, the library object and the SDK function are read afresh at each
// step, so every step sees what the program may have replaced; an exception
// leaves what the earlier steps changed.
#include "engine.h"

#include <cstring>
#include <utility>

#include "../capi/attributes.h"
#include "../capi/function.h"
#include "../capi/imports.h"
#include "../capi/numbers.h"
#include "ctypes_functions.h"
#include "definitions.h"
#include "keepalive.h"
#include "player_records.h"
#include "functions.h"

namespace binding {
namespace {

// What the routine needs of a row, worked out once from its roles.
struct Plan {
    const Row *row = nullptr;
    capi::FunctionDef def{};
    const char *names[kMaxRowParams + 2] = {}; // parameters, then locals
    CType argtypes[kMaxRowParams] = {};        // the parameters' C types
    int8_t nargtypes = 0;                      // 0: argtypes are left as they are
    CType restype = CType::End;                // End: not declared
    int8_t callback = -1;          // index of the Callback parameter
    int8_t record = -1;            // index of the PlayerCallbacks parameter
    int8_t deleted = -1;           // index of the DeletedPlayer parameter
    int8_t substituted = -1;       // index of the parameter whose place the prepared value takes
    bool passed_as_given = false;  // every argument goes to the SDK as the caller gave it
    capi::ProcessRef export_name;  // the SDK function's name
    capi::ProcessRef slot_name;    // _QZOpenNative__<name>Callback
};

// What step 1 prepares and steps 3 and 4 use.
struct Prepared {
    capi::Ref value;  // passed in place of the substituted parameter
    capi::Ref keeper; // a request's pointer keeper
    capi::Ref guard;  // a packed player record's guard, or the deleted player's
};

// Locals of SDKCreatePlayer, for its code object.
constexpr const char *kCreatePlayerLocals[] = {"ctx_handler", "player_handler"};

Plan plans[64];

// ---- the routine -------------------------------------------------------------

// QZOpenNative._QZOpenNative__lib.<export>, as each step of a call reads it.
//
// When a read ran no Python code and found a genuine ctypes function pointer,
// nothing until the call can run Python code either (the argtypes and
// restype setters are ctypes' own C code), so a later step would read these
// very objects: its read is not repeated. A stand-in library, a function
// with Python-level hooks, or a read that went through Python code (a
// first lookup that loads the function) is read afresh at every step.
class SdkFunction {
public:
    SdkFunction(PyObject *globals, const Plan &plan) : globals_(globals), plan_(plan) {}

    PyObject *read() {
        if (settled_)
            return function_.get();
        bool pure = true;
        capi::Ref cls = capi::lookup_global(globals_, name(Name::ClassName));
        capi::Ref lib = cls ? capi::class_attribute(cls.get(), name(Name::Lib), &pure) : capi::Ref();
        function_ = lib ? capi::instance_attribute(lib.get(), plan_.export_name.get(), &pure) : capi::Ref();
        settled_ = function_ && pure && is_plain_ctypes_function(function_.get());
        return function_.get();
    }

private:
    PyObject *globals_;
    const Plan &plan_;
    capi::Ref function_;
    bool settled_ = false;
};

int declare(SdkFunction &function, Name attribute, PyObject *value) {
    if (!value)
        return -1;
    PyObject *target = function.read();
    return target ? PyObject_SetAttr(target, name(attribute), value) : -1;
}

capi::Ref argtypes_list(const Plan &plan) {
    capi::Ref list = capi::Ref::steal(PyList_New(plan.nargtypes));
    if (!list)
        return list;
    for (int i = 0; i < plan.nargtypes; ++i) {
        PyObject *type = ctype(plan.argtypes[i]);
        Py_INCREF(type);
        PyList_SET_ITEM(list.get(), i, type);
    }
    return list;
}

// Whether `function`'s argtypes are still the row's own.
bool declared_as_row(PyObject *function, const Plan &plan) {
    capi::Ref declared = capi::Ref::steal(PyObject_GetAttr(function, name(Name::Argtypes)));
    if (!declared || !PyTuple_Check(declared.get())) {
        PyErr_Clear();
        return false;
    }
    if (PyTuple_GET_SIZE(declared.get()) != plan.nargtypes)
        return false;
    for (int i = 0; i < plan.nargtypes; ++i) {
        if (PyTuple_GET_ITEM(declared.get(), i) != ctype(plan.argtypes[i]))
            return false;
    }
    return true;
}

// The slot protocol: the request's own function pointer (None for a false
// callback), also stored in its slot. `keeper` receives what settling the
// request needs, as soon as a pointer exists.
capi::Ref store_request_callback(PyObject *globals, const Plan &plan, PyObject *callback, capi::Ref &keeper) {
    const int wanted = PyObject_IsTrue(callback);
    if (wanted < 0)
        return capi::Ref();
    capi::Ref pointer;
    if (wanted) {
        capi::Ref prototype = capi::lookup_global(globals, name(Name::ReqPrototype));
        if (!prototype)
            return capi::Ref();
        pointer = make_request_pointer(prototype.get(), callback, keeper);
    } else {
        pointer = capi::Ref::borrow(Py_None);
    }
    if (!pointer)
        return pointer;
    capi::Ref cls = capi::lookup_global(globals, name(Name::ClassName));
    if (!cls || PyObject_SetAttr(cls.get(), plan.slot_name.get(), pointer.get()) < 0)
        return capi::Ref();
    return pointer;
}

// The text as the SDK takes it: UTF-8 bytes that live until the call returns.
// The SDK reads a text up to its first NUL, so a text holding one is refused
// rather than cut short there.
PyObject *encode_text(PyObject *text) {
    if (text == Py_None) {
        PyErr_Format(PyExc_AttributeError, "'NoneType' object has no attribute '%.30s'", "encode");
        return nullptr;
    }
    capi::Ref encoded = capi::Ref::steal(PyUnicode_AsUTF8String(text));
    if (encoded && std::memchr(PyBytes_AS_STRING(encoded.get()), '\0', PyBytes_GET_SIZE(encoded.get()))) {
        PyErr_SetString(PyExc_ValueError, "embedded null character");
        return nullptr;
    }
    return encoded.release();
}

// The arguments of the SDK call. The caller's own tuple serves as it is when
// it holds every argument and none is replaced or encoded.
capi::Ref call_arguments(const Plan &plan, PyObject *const *argv, PyObject *given, PyObject *prepared) {
    if (given && plan.passed_as_given)
        return capi::Ref::borrow(given);
    const int n = plan.def.nparams;
    capi::Ref args = capi::Ref::steal(PyTuple_New(n));
    if (!args)
        return args;
    for (int i = 0; i < n; ++i) {
        PyObject *value;
        if (i == plan.substituted) {
            value = prepared;
            Py_INCREF(value);
        } else if (plan.def.text_mask & (1u << i)) {
            value = encode_text(argv[i]);
            if (!value)
                return capi::Ref();
        } else {
            value = argv[i];
            Py_INCREF(value);
        }
        PyTuple_SET_ITEM(args.get(), i, value);
    }
    return args;
}

// Step 1: the value that takes the place of the substituted parameter.
int prepare(PyObject *globals, const Plan &plan, PyObject *const *argv, Prepared &prepared) {
    if (plan.callback >= 0) {
        prepared.value = store_request_callback(globals, plan, argv[plan.callback], prepared.keeper);
        return prepared.value ? 0 : -1;
    }
    if (plan.record >= 0) {
        const int wanted = PyObject_IsTrue(argv[plan.record]);
        if (wanted < 0)
            return -1;
        // Without a context the SDK still needs a record: one of ten NULLs.
        prepared.value = wanted ? pack_player_context(globals, argv[plan.record], prepared.guard)
                                : empty_player_record(globals);
        return prepared.value ? 0 : -1;
    }
    return 0;
}

// Step 3: the player the SDK is to delete. Through ctypes, the SDK receives
// the address ctypes makes of the argument, which need not be the argument's
// own value (an int beyond 64 bits, a c_void_p, an object with
// _as_parameter_, an int subclass equal to another handle): that address is
// made once, handed to the SDK as a plain int, and is the key of the record
// that goes with the player. A stand-in function gets the argument itself.
int aim_delete(SdkFunction &function, const Plan &plan, PyObject *argument, Prepared &prepared) {
    PyObject *target = function.read();
    if (!target)
        return -1;
    if (!calls_as_ctypes(target)) {
        prepared.value = capi::Ref::borrow(argument);
    } else {
        bool ran_code = false;
        prepared.value = pointer_argument(argument, ran_code);
        if (!prepared.value)
            return -1;
        // The program's conversion code may have changed the declaration
        // (or the function): the SDK must be handed this address as it is.
        PyObject *now = ran_code ? function.read() : target;
        if (!now)
            return -1;
        if (ran_code && calls_as_ctypes(now) && !declared_as_row(now, plan) &&
            declare(function, Name::Argtypes, argtypes_list(plan).get()) < 0)
            return -1;
    }
    prepared.guard = begin_player_delete(prepared.value.get());
    return 0;
}

// Step 5.
int finish(PyObject *globals, const Plan &plan, const Prepared &prepared, PyObject *result) {
    if (plan.record >= 0 && prepared.guard && capi::int_sign(result) > 0)
        return register_player(globals, result, prepared.value.get(), prepared.guard.get());
    if (plan.deleted >= 0)
        return unregister_player(globals, prepared.value.get());
    return 0;
}

capi::Ref call_sdk(PyObject *globals, const Plan &plan, PyObject *const *argv, PyObject *given, Prepared &prepared) {
    if (prepare(globals, plan, argv, prepared) < 0)
        return capi::Ref();
    SdkFunction function(globals, plan);
    if (plan.nargtypes > 0 && declare(function, Name::Argtypes, argtypes_list(plan).get()) < 0)
        return capi::Ref();
    if (plan.restype != CType::End && declare(function, Name::Restype, ctype(plan.restype)) < 0)
        return capi::Ref();
    if (plan.deleted >= 0 && aim_delete(function, plan, argv[plan.deleted], prepared) < 0)
        return capi::Ref();
    PyObject *target = function.read();
    capi::Ref args = target ? call_arguments(plan, argv, given, prepared.value.get()) : capi::Ref();
    if (!args)
        return args;
    capi::Ref result = capi::Ref::steal(PyObject_Call(target, args.get(), nullptr));
    if (result && finish(globals, plan, prepared, result.get()) < 0)
        return capi::Ref();
    return result;
}

PyObject *run(capi::FunctionObject *fn, PyObject *const *argv, PyObject *given) {
    if (release_answered() < 0)
        return nullptr;
    const Plan &plan = *static_cast<const Plan *>(fn->def->data);
    Prepared prepared;
    capi::Ref result = call_sdk(fn->globals, plan, argv, given, prepared);
    settle_request(prepared.keeper.get(), result.get());
    if (plan.deleted >= 0)
        end_delete(prepared.guard.get());
    if (!result)
        return nullptr;
    if (plan.row->result == Role::Nothing)
        Py_RETURN_NONE;
    return result.release();
}

// ---- making the wrappers ----------------------------------------------------------

int init_plan(Plan &plan, const Row &row) {
    plan.row = &row;
    const int nparams = count_params(row.params.p, kMaxRowParams);
    int nrequired = 0;
    uint16_t text_mask = 0;
    for (int i = 0; i < nparams; ++i) {
        const Param &param = row.params.p[i];
        const int8_t index = static_cast<int8_t>(i);
        switch (traits(param.role).passing) {
        case Passing::Encoded:
            text_mask |= static_cast<uint16_t>(1u << i);
            break;
        case Passing::OwnPointer:
            plan.callback = plan.substituted = index;
            break;
        case Passing::PackedRecord:
            plan.record = plan.substituted = index;
            break;
        case Passing::DeletedPlayer: // by the player pointer made of it
            plan.deleted = plan.substituted = index;
            break;
        case Passing::AsGiven:
        case Passing::DeviceHandle:
            break;
        }
        if (param.default_kind == Default::Required)
            nrequired = i + 1;
        plan.names[i] = param.name;
        plan.argtypes[i] = traits(param.role).ctype;
    }
    plan.nargtypes = static_cast<int8_t>(nparams);
    plan.passed_as_given = text_mask == 0 && plan.substituted < 0;
    plan.restype = traits(row.result).ctype;
    int8_t nlocals = 0;
    if (plan.record >= 0) {
        for (const char *local : kCreatePlayerLocals)
            plan.names[nparams + nlocals++] = local;
    }
    plan.def = {row.name, plan.names, static_cast<int8_t>(nparams), static_cast<int8_t>(nrequired), nlocals,
                text_mask, run, &plan};
    capi::Ref export_name = capi::intern(row.name);
    if (!export_name)
        return -1;
    plan.export_name.reset(std::move(export_name));
    if (plan.callback >= 0) {
        capi::Ref slot_name = capi::intern_format("_QZOpenNative__%sCallback", row.name);
        if (!slot_name)
            return -1;
        plan.slot_name.reset(std::move(slot_name));
    }
    return 0;
}

int init_plans() {
    if (kRowCount > static_cast<int>(sizeof(plans) / sizeof(plans[0]))) {
        PyErr_SetString(PyExc_SystemError, "more wrapper rows than plans");
        return -1;
    }
    for (int i = 0; i < kRowCount; ++i) {
        if (init_plan(plans[i], kRows[i]) < 0)
            return -1;
    }
    return 0;
}

capi::Ref annotation_of(PyObject *globals, Role role) {
    switch (traits(role).annotation) {
    case Annotation::Unicode:
        return capi::Ref::borrow(name(Name::UnicodeText));
    case Annotation::ReqCallback:
        return capi::lookup_global(globals, "SDKReqCallback");
    case Annotation::PlayerContext:
        return capi::lookup_global(globals, "SDKPlayerCallbackContext");
    default:
        break;
    }
    return capi::Ref::borrow(name(Name::IntText));
}

capi::Ref annotations_of(PyObject *globals, const Plan &plan) {
    capi::Ref annotations = capi::Ref::steal(PyDict_New());
    if (!annotations)
        return annotations;
    for (int i = 0; i < plan.def.nparams; ++i) {
        capi::Ref value = annotation_of(globals, plan.row->params.p[i].role);
        if (!value || PyDict_SetItemString(annotations.get(), plan.names[i], value.get()) < 0)
            return capi::Ref();
    }
    if (plan.row->result != Role::Nothing &&
        PyDict_SetItem(annotations.get(), name(Name::Return), name(Name::IntText)) < 0)
        return capi::Ref();
    return annotations;
}

// The defaults tuple, or None when no parameter has a default.
capi::Ref defaults_of(const Plan &plan) {
    const int n = plan.def.nparams - plan.def.nrequired;
    if (n == 0)
        return capi::Ref::borrow(Py_None);
    capi::Ref defaults = capi::Ref::steal(PyTuple_New(n));
    for (int i = 0; defaults && i < n; ++i) {
        const Param &param = plan.row->params.p[plan.def.nrequired + i];
        capi::Ref value = param.default_kind == Default::None ? capi::Ref::borrow(Py_None)
                                                              : capi::Ref::steal(PyLong_FromLong(param.default_int));
        if (!value)
            return value;
        PyTuple_SET_ITEM(defaults.get(), i, value.release());
    }
    return defaults;
}

capi::Ref make_wrapper(PyObject *globals, const Plan &plan) {
    capi::Ref defaults = defaults_of(plan);
    capi::Ref annotations = annotations_of(globals, plan);
    if (!defaults || !annotations)
        return capi::Ref();
    PyObject *defaults_tuple = defaults.get() == Py_None ? nullptr : defaults.get();
    capi::Ref fn = make_function(globals, plan.def, "QZOpenNative", plan.row->doc, defaults_tuple, annotations.get());
    if (!fn)
        return fn;
    return capi::Ref::steal(PyStaticMethod_New(fn.get()));
}

} // namespace

int add_callback_slots(PyObject *ns) {
    if (init_plans() < 0)
        return -1;
    for (int i = 0; i < kRowCount; ++i) {
        if (plans[i].callback >= 0 && PyDict_SetItem(ns, plans[i].slot_name.get(), Py_None) < 0)
            return -1;
    }
    return 0;
}

int add_wrappers(PyObject *ns, PyObject *globals) {
    for (int i = 0; i < kRowCount; ++i) {
        capi::Ref wrapper = make_wrapper(globals, plans[i]);
        if (!wrapper || PyDict_SetItem(ns, plans[i].export_name.get(), wrapper.get()) < 0)
            return -1;
    }
    return 0;
}

} // namespace binding
