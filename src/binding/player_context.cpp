// player_context.cpp - see player_context.h.
#include "player_context.h"

#include <utility>

#include "../capi/imports.h"
#include "definitions.h"
#include "state.h"

namespace binding {
namespace {

// Builds a Python class at run time whose instances start with a do-nothing callable for each
// player event. define_player_context first fills the events table with interned names and default
// definitions, then puts __init__ and the defaults into a class namespace and publishes the
// finished class in the module globals. When a program creates an instance, context_init copies
// the defaults from the class to plain instance attributes. The table is shared by these steps and
// by event_attribute, so define_player_context has to run before the names are used.
constexpr const char *kClassName = "SDKPlayerCallbackContext";

struct EventNames {
    capi::ProcessRef attribute; // "PlayStartCallback"
    capi::ProcessRef mangled;   // "_SDKPlayerCallbackContext__PlayStartCallback"
    capi::ProcessRef written;   // "__PlayStartCallback", as written in the class body: the default's name
    const char *params[4];      // the default's parameters, from the event's arguments
    capi::FunctionDef default_def;
};

EventNames events[kPlayerEventCount];
capi::ProcessRef class_name;

// __init__(self): each attribute gets the class's default for it, the class
// being looked up afresh for every attribute.
PyObject *context_init(capi::FunctionObject *fn, PyObject *const *argv, PyObject *) {
    for (const EventNames &event : events) {
        capi::Ref cls = capi::lookup_global(fn->globals, class_name.get());
        if (!cls)
            return nullptr;
        capi::Ref callable = capi::Ref::steal(PyObject_GetAttr(cls.get(), event.mangled.get()));
        if (!callable || PyObject_SetAttr(argv[0], event.attribute.get(), callable.get()) < 0)
            return nullptr;
    }
    Py_RETURN_NONE;
}

PyObject *do_nothing(capi::FunctionObject *, PyObject *const *, PyObject *) { Py_RETURN_NONE; }

const capi::FunctionDef kInitDef = {"__init__", capi::kSelfOnly, 1, 1, 0, 0, context_init, nullptr};

int init_event_names() {
    for (int i = 0; i < kPlayerEventCount; ++i) {
        const Signature &sig = kPlayerEvents[i];
        EventNames &names = events[i];
        const char *field = event_field(sig);
        capi::Ref attribute = capi::intern(field);
        capi::Ref mangled = capi::intern_format("_%s__%s", kClassName, field);
        capi::Ref written = capi::intern_format("__%s", field);
        // The definition's name is the text of `written`, which lives as long as it.
        const char *written_text = written ? PyUnicode_AsUTF8(written.get()) : nullptr;
        if (!attribute || !mangled || !written_text)
            return -1;
        names.attribute.reset(std::move(attribute));
        names.mangled.reset(std::move(mangled));
        names.written.reset(std::move(written));
        const int8_t nargs = static_cast<int8_t>(arg_count(sig));
        for (int a = 0; a < nargs; ++a)
            names.params[a] = sig.args[a].name;
        names.default_def = {written_text, names.params, nargs, nargs, 0, 0, do_nothing, nullptr};
    }
    capi::Ref key = capi::intern(kClassName);
    if (!key)
        return -1;
    class_name.reset(std::move(key));
    return 0;
}

// {param: "int" or Any} for a default callable.
capi::Ref default_annotations(const Signature &sig, PyObject *any) {
    capi::Ref annotations = capi::Ref::steal(PyDict_New());
    if (!annotations)
        return annotations;
    for (int i = 0; i < arg_count(sig); ++i) {
        const Param &arg = sig.args[i];
        PyObject *value = traits(arg.role).annotation == Annotation::Int ? name(Name::IntText) : any;
        if (PyDict_SetItemString(annotations.get(), arg.name, value) < 0)
            return capi::Ref();
    }
    return annotations;
}

} // namespace

PyObject *event_attribute(int event) { return events[event].attribute.get(); }

int define_player_context(PyObject *globals) {
    if (init_event_names() < 0)
        return -1;
    capi::Ref any = capi::lookup_global(globals, "Any");
    capi::Ref ns = new_class_namespace(kClassName);
    if (!any || !ns)
        return -1;
    capi::Ref init = make_function(globals, kInitDef, kClassName, nullptr, nullptr, nullptr);
    if (set_item(ns.get(), "__init__", init.get()) < 0)
        return -1;
    for (int i = 0; i < kPlayerEventCount; ++i) {
        capi::Ref annotations = default_annotations(kPlayerEvents[i], any.get());
        if (!annotations)
            return -1;
        capi::Ref fn = make_function(globals, events[i].default_def, kClassName, nullptr, nullptr, annotations.get());
        capi::Ref method = fn ? capi::Ref::steal(PyStaticMethod_New(fn.get())) : capi::Ref();
        // The key must be the mangled name, because context_init looks the default up under it.
        if (!method || PyDict_SetItem(ns.get(), events[i].mangled.get(), method.get()) < 0)
            return -1;
    }
    capi::Ref bases = capi::Ref::steal(PyTuple_New(0));
    if (!bases)
        return -1;
    // Same effect as calling type(name, (), ns): with empty bases the class derives from object
    // alone.
    capi::Ref cls = make_class(reinterpret_cast<PyObject *>(&PyType_Type), kClassName, bases.get(), ns.get());
    return set_item(globals, kClassName, cls.get());
}

} // namespace binding
