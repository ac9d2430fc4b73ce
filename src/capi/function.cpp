// function.cpp - the native function type.
//
// All Python-visible attributes sit in one getset table. The code object is
// made on first use: it carries no bytecode, only what introspection reads
// (argument count, parameter and local names, flags, name).
#include "function.h"

#include <cstddef>

#include "binding.h"
#include "boundary.h"
#include "static_type.h"

namespace capi {
namespace {

// Implements a callable Python type driven by static FunctionDef records. new_function readies the
// type, checks the defaults against the definition and fills the object before the collector can
// see it. A call runs from function_call through bind_arguments, which fills an array on the
// stack, to the definition's impl. The attribute getters and setters work on the object's own
// fields, and __code__ and __annotations__ are kept there once made. Traversal, clearing and
// deallocation share the list kOwnedFields, so a new owned reference must be added there as well
// as in new_function.
FunctionObject *as_function(PyObject *op) { return reinterpret_cast<FunctionObject *>(op); }

// def.names must hold nparams + nlocals entries: with 2 parameters and 1 further local, three
// names are read, parameters first, which is the order co_varnames needs for co_argcount to pick
// out the parameters.
Ref varnames_tuple(const FunctionDef &def) {
    const int n = def.nparams + def.nlocals;
    Ref names = Ref::steal(PyTuple_New(n));
    if (!names)
        return names;
    for (int i = 0; i < n; ++i) {
        PyObject *name = PyUnicode_InternFromString(def.names[i]);
        if (!name)
            return Ref();
        // The tuple takes over the reference to name. If a later name fails, the half-filled tuple
        // is freed with its remaining slots still NULL, which tuple deallocation accepts.
        PyTuple_SET_ITEM(names.get(), i, name);
    }
    return names;
}

constexpr int kCodeFlags = CO_OPTIMIZED | CO_NEWLOCALS;

Ref make_code(FunctionObject *fn) {
    const FunctionDef &def = *fn->def;
    Ref varnames = varnames_tuple(def);
    if (!varnames)
        return Ref();
    // __module__ can be set to any object, but a code object's filename must be a str. __name__ is
    // the fallback because set_name accepts nothing else.
    PyObject *filename = PyUnicode_Check(fn->module) ? fn->module : fn->name;
#if QZ_PY_HAS_CODE_REPLACE
    const char *filename_text = PyUnicode_AsUTF8(filename);
    if (!filename_text)
        return Ref();
    // Code objects are immutable, so an empty one is made first and its replace() method then
    // returns a copy with the signature filled in. This avoids the PyCode_New argument list, which
    // differs between versions.
    Ref empty = Ref::steal(reinterpret_cast<PyObject *>(PyCode_NewEmpty(filename_text, def.name, 1)));
    if (!empty)
        return Ref();
    Ref replace = Ref::steal(PyObject_GetAttrString(empty.get(), "replace"));
    Ref no_args = Ref::steal(PyTuple_New(0));
    Ref changes = Ref::steal(PyDict_New());
    Ref argcount = Ref::steal(PyLong_FromLong(def.nparams));
    // Taken from the tuple itself so that co_nlocals and the length of co_varnames agree.
    Ref nlocals = Ref::steal(PyLong_FromSsize_t(PyTuple_GET_SIZE(varnames.get())));
    Ref flags = Ref::steal(PyLong_FromLong(kCodeFlags));
    if (!replace || !no_args || !changes || !argcount || !nlocals || !flags)
        return Ref();
    if (PyDict_SetItemString(changes.get(), "co_argcount", argcount.get()) < 0 ||
        PyDict_SetItemString(changes.get(), "co_nlocals", nlocals.get()) < 0 ||
        PyDict_SetItemString(changes.get(), "co_varnames", varnames.get()) < 0 ||
        PyDict_SetItemString(changes.get(), "co_flags", flags.get()) < 0)
        return Ref();
#if QZ_PY_HAS_CO_QUALNAME
    // This is the qualified name at the time __code__ is first read; a later change of
    // __qualname__ does not reach the cached code object.
    if (PyDict_SetItemString(changes.get(), "co_qualname", fn->qualname) < 0)
        return Ref();
#endif
    return Ref::steal(PyObject_Call(replace.get(), no_args.get(), changes.get()));
#else
    Ref name = Ref::steal(PyUnicode_FromString(def.name));
    Ref no_bytes = Ref::steal(PyBytes_FromStringAndSize(nullptr, 0));
    Ref no_names = Ref::steal(PyTuple_New(0));
    if (!name || !no_bytes || !no_names)
        return Ref();
    const int nvars = static_cast<int>(PyTuple_GET_SIZE(varnames.get()));
    return Ref::steal(reinterpret_cast<PyObject *>(
        PyCode_New(def.nparams, 0, nvars, 0, kCodeFlags, no_bytes.get(), no_names.get(), no_names.get(),
                   varnames.get(), no_names.get(), no_names.get(), filename, name.get(), 1, no_bytes.get())));
#endif
}

// ---- attribute table ------------------------------------------------------

PyObject *get_or_none(PyObject *value) {
    PyObject *result = value ? value : Py_None;
    Py_INCREF(result);
    return result;
}

// Replaces *slot with `value` (NULL or None store NULL when allowed).
int set_checked(PyObject **slot, PyObject *value, bool (*accepts)(PyObject *), bool none_clears,
                const char *message) {
    // CPython passes NULL to a setter for a del statement. With none_clears, del and assigning
    // None both store NULL; without it, del is a TypeError and None has to pass accepts like any
    // other value.
    if (value == nullptr || (none_clears && value == Py_None)) {
        if (!none_clears) {
            PyErr_SetString(PyExc_TypeError, message);
            return -1;
        }
        Py_CLEAR(*slot);
        return 0;
    }
    if (!accepts(value)) {
        PyErr_SetString(PyExc_TypeError, message);
        return -1;
    }
    // The new reference is taken before the old one is dropped, since both may be the same object.
    // Py_XSETREF stores the new value before releasing the old, so a destructor that looks at this
    // function finds a valid field.
    Py_INCREF(value);
    Py_XSETREF(*slot, value);
    return 0;
}

bool accepts_str(PyObject *v) { return PyUnicode_Check(v); }
bool accepts_tuple(PyObject *v) { return PyTuple_Check(v); }
bool accepts_dict(PyObject *v) { return PyDict_Check(v); }
bool accepts_any(PyObject *) { return true; }

PyObject *get_name(PyObject *self, void *) { return get_or_none(as_function(self)->name); }
int set_name(PyObject *self, PyObject *value, void *) {
    return set_checked(&as_function(self)->name, value, accepts_str, false, "__name__ must be set to a string object");
}
PyObject *get_qualname(PyObject *self, void *) { return get_or_none(as_function(self)->qualname); }
int set_qualname(PyObject *self, PyObject *value, void *) {
    return set_checked(&as_function(self)->qualname, value, accepts_str, false,
                       "__qualname__ must be set to a string object");
}
PyObject *get_module(PyObject *self, void *) { return get_or_none(as_function(self)->module); }
int set_module(PyObject *self, PyObject *value, void *) {
    // Deleting __module__ stores None instead of failing. The value is thus not NULL and
    // accepts_any takes it, so the empty message is never shown.
    return set_checked(&as_function(self)->module, value ? value : Py_None, accepts_any, false, "");
}
PyObject *get_doc(PyObject *self, void *) { return get_or_none(as_function(self)->doc); }
int set_doc(PyObject *self, PyObject *value, void *) {
    return set_checked(&as_function(self)->doc, value ? value : Py_None, accepts_any, false, "");
}
PyObject *get_globals(PyObject *self, void *) { return get_or_none(as_function(self)->globals); }
PyObject *get_closure(PyObject *, void *) { Py_RETURN_NONE; }
PyObject *get_defaults(PyObject *self, void *) { return get_or_none(as_function(self)->defaults); }
// Changes what introspection reports, not how calls bind: function_call passes bound_defaults,
// which stays as new_function set it.
int set_defaults(PyObject *self, PyObject *value, void *) {
    return set_checked(&as_function(self)->defaults, value, accepts_tuple, true,
                       "__defaults__ must be set to a tuple object");
}
PyObject *get_kwdefaults(PyObject *self, void *) { return get_or_none(as_function(self)->kwdefaults); }
int set_kwdefaults(PyObject *self, PyObject *value, void *) {
    return set_checked(&as_function(self)->kwdefaults, value, accepts_dict, true,
                       "__kwdefaults__ must be set to a dict object");
}
PyObject *get_annotations(PyObject *self, void *) {
    FunctionObject *fn = as_function(self);
    // The new dict is stored before it is returned, so entries a caller adds to it persist.
    // Setting __annotations__ to None or deleting it makes the next read start again with an empty
    // dict.
    if (!fn->annotations) {
        fn->annotations = PyDict_New();
        if (!fn->annotations)
            return nullptr;
    }
    Py_INCREF(fn->annotations);
    return fn->annotations;
}
int set_annotations(PyObject *self, PyObject *value, void *) {
    return set_checked(&as_function(self)->annotations, value, accepts_dict, true,
                       "__annotations__ must be set to a dict object");
}
PyObject *get_code(PyObject *self, void *) {
    FunctionObject *fn = as_function(self);
    // Built once and then shared by later reads, so repeated reads of __code__ give the same
    // object.
    if (!fn->code) {
        Ref code = make_code(fn);
        if (!code)
            return nullptr;
        fn->code = code.release();
    }
    Py_INCREF(fn->code);
    return fn->code;
}

// A null setter makes an attribute read-only. The __dict__ entries are CPython's own C functions,
// so they need no guard; they find the dict through tp_dictoffset.
PyGetSetDef function_getset[] = {
    {const_cast<char *>("__name__"), guarded<get_name>, guarded<set_name>, nullptr, nullptr},
    {const_cast<char *>("__qualname__"), guarded<get_qualname>, guarded<set_qualname>, nullptr, nullptr},
    {const_cast<char *>("__module__"), guarded<get_module>, guarded<set_module>, nullptr, nullptr},
    {const_cast<char *>("__doc__"), guarded<get_doc>, guarded<set_doc>, nullptr, nullptr},
    {const_cast<char *>("__dict__"), PyObject_GenericGetDict, PyObject_GenericSetDict, nullptr, nullptr},
    {const_cast<char *>("__globals__"), guarded<get_globals>, nullptr, nullptr, nullptr},
    {const_cast<char *>("__closure__"), guarded<get_closure>, nullptr, nullptr, nullptr},
    {const_cast<char *>("__code__"), guarded<get_code>, nullptr, nullptr, nullptr},
    {const_cast<char *>("__defaults__"), guarded<get_defaults>, guarded<set_defaults>, nullptr, nullptr},
    {const_cast<char *>("__kwdefaults__"), guarded<get_kwdefaults>, guarded<set_kwdefaults>, nullptr, nullptr},
    {const_cast<char *>("__annotations__"), guarded<get_annotations>, guarded<set_annotations>, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// A function copies, deep-copies and pickles as itself, like a Python
// function: it reduces to its qualified name, which pickle looks up in its
// __module__.
PyObject *function_reduce(PyObject *self, PyObject *) { return get_or_none(as_function(self)->qualname); }

PyMethodDef function_methods[] = {
    {"__reduce__", guarded<function_reduce>, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// ---- type slots -------------------------------------------------------------

PyObject *function_call(PyObject *self, PyObject *args, PyObject *kwargs) {
    FunctionObject *fn = as_function(self);
    PyObject *argv[kMaxParams];
    if (bind_arguments(*fn->def, fn->bound_defaults, args, kwargs, argv) < 0)
        return nullptr;
    PyObject *given = PyTuple_GET_SIZE(args) == fn->def->nparams ? args : nullptr;
    return fn->def->impl(fn, argv, given);
}

PyObject *function_descr_get(PyObject *self, PyObject *obj, PyObject *) {
    // Access through the class passes no instance and yields the function itself; access through
    // an instance yields a bound method that puts obj before the call's arguments.
    if (obj == nullptr || obj == Py_None) {
        Py_INCREF(self);
        return self;
    }
    return PyMethod_New(self, obj);
}

PyObject *function_repr(PyObject *self) {
    FunctionObject *fn = as_function(self);
    // function_clear can leave qualname NULL, and %S needs an object.
    return PyUnicode_FromFormat("<native_function %S at %p>", fn->qualname ? fn->qualname : Py_None, self);
}

// Every reference the object owns, for the collector and for deallocation.
PyObject *FunctionObject::*const kOwnedFields[] = {
    &FunctionObject::bound_defaults, &FunctionObject::name,       &FunctionObject::qualname,
    &FunctionObject::module,         &FunctionObject::doc,        &FunctionObject::globals,
    &FunctionObject::defaults,       &FunctionObject::kwdefaults, &FunctionObject::annotations,
    &FunctionObject::code,           &FunctionObject::dict,
};

// def is static data and weakrefs is not an owned reference, so neither is visited. Py_VISIT skips
// NULL fields and returns early when visit gives a nonzero result.
int function_traverse(PyObject *self, visitproc visit, void *arg) {
    FunctionObject *fn = as_function(self);
    for (PyObject *FunctionObject::*field : kOwnedFields)
        Py_VISIT(fn->*field);
    return 0;
}

// Py_CLEAR sets each field to NULL before dropping its reference, so code run by a destructor
// never meets a dangling pointer here, and a second pass does nothing.
int function_clear(PyObject *self) {
    FunctionObject *fn = as_function(self);
    for (PyObject *FunctionObject::*field : kOwnedFields)
        Py_CLEAR(fn->*field);
    return 0;
}

// The order matters: untracking comes first so that the collector cannot traverse an object being
// taken apart, and weak references are cleared, which may run callbacks, while the fields are
// still intact.
void function_dealloc(PyObject *self) {
    PyObject_GC_UnTrack(self);
    if (as_function(self)->weakrefs)
        PyObject_ClearWeakRefs(self);
    function_clear(self);
    PyObject_GC_Del(self);
}

PyTypeObject function_type = blank_type();

} // namespace

int function_type_ready() {
    // Lets new_function call this every time: once the type is ready, the slots are not written
    // again.
    if (function_type.tp_flags & Py_TPFLAGS_READY)
        return 0;
    function_type.tp_name = "native_function";
    function_type.tp_basicsize = sizeof(FunctionObject);
    function_type.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | QZ_TPFLAGS_METHOD_DESCRIPTOR;
    function_type.tp_dealloc = function_dealloc;
    function_type.tp_repr = guarded<function_repr>;
    function_type.tp_call = guarded<function_call>;
    function_type.tp_traverse = function_traverse;
    function_type.tp_clear = function_clear;
    function_type.tp_weaklistoffset = offsetof(FunctionObject, weakrefs);
    function_type.tp_methods = function_methods;
    function_type.tp_getset = function_getset;
    function_type.tp_descr_get = guarded<function_descr_get>;
    function_type.tp_dictoffset = offsetof(FunctionObject, dict);
    // Comes last because PyType_Ready builds the type's dict from the methods, getset table and
    // slots set above.
    return PyType_Ready(&function_type);
}

// An exact comparison is enough: the type does not set Py_TPFLAGS_BASETYPE, so Python code cannot
// subclass it.
bool is_function(PyObject *op) { return Py_TYPE(op) == &function_type; }

Ref new_function(const FunctionSpec &spec) {
    if (function_type_ready() < 0)
        return Ref();
    const FunctionDef &def = *spec.def;
    // Binding needs a tuple even when there are no defaults, while the defaults field stays NULL
    // so that __defaults__ reads as None.
    Ref bound_defaults = spec.defaults ? Ref::borrow(spec.defaults) : Ref::steal(PyTuple_New(0));
    Ref name = Ref::steal(PyUnicode_InternFromString(def.name));
    Ref doc = spec.doc ? Ref::steal(PyUnicode_FromString(spec.doc)) : Ref::borrow(Py_None);
    if (!bound_defaults || !name || !doc)
        return Ref();
    // There must be one default for each optional parameter: nparams 3 with nrequired 1 needs a
    // tuple of exactly 2. The upper limit protects the fixed array in function_call.
    if (PyTuple_GET_SIZE(bound_defaults.get()) != def.nparams - def.nrequired || def.nparams > kMaxParams) {
        PyErr_Format(PyExc_SystemError, "%s: defaults do not match the parameters", def.name);
        return Ref();
    }
    // PyObject_GC_New leaves the fields after the object header uninitialised. Everything that can
    // fail is therefore done before this point, and from here to the return each field is set
    // without an early exit that would deallocate garbage.
    FunctionObject *fn = PyObject_GC_New(FunctionObject, &function_type);
    if (!fn)
        return Ref();
    Ref result = Ref::steal(reinterpret_cast<PyObject *>(fn));
    fn->def = spec.def;
    fn->bound_defaults = bound_defaults.release();
    fn->name = name.release();
    fn->qualname = Ref::borrow(spec.qualname).release();
    fn->module = Ref::borrow(spec.module).release();
    fn->doc = doc.release();
    fn->globals = Ref::borrow(spec.globals).release();
    fn->defaults = Ref::borrow(spec.defaults).release();
    fn->kwdefaults = nullptr;
    fn->annotations = Ref::borrow(spec.annotations).release();
    fn->code = nullptr;
    fn->dict = nullptr;
    fn->weakrefs = nullptr;
    // Tracked only now, since the collector may traverse the object from this moment on.
    PyObject_GC_Track(fn);
    return result;
}

} // namespace capi
