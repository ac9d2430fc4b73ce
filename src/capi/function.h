// function.h - the native function object that every function of both
// modules is made of.
//
// A function is described once by a static FunctionDef (its name, its
// parameters and the C routine that runs it); a FunctionObject is that
// description made visible to Python with the attributes of a Python
// function (__name__, __qualname__, __module__, __doc__, __dict__,
// __annotations__, __defaults__, __kwdefaults__, __globals__ and a real code
// object as __code__, so that inspect.signature() sees the parameters). It
// binds to an instance like a Python function when it sits in a class.
//
// Calls bind their arguments here, with the messages the system shows for
// wrong calls, and test the text parameters, before the routine runs: a
// refused call changes nothing.
#ifndef QZ_CAPI_FUNCTION_H
#define QZ_CAPI_FUNCTION_H

#include <cstdint>

#include "ref.h"

namespace capi {

struct FunctionObject;

// Runs a call whose arguments are bound: argv holds one borrowed reference
// per parameter, in parameter order, with defaults filled in. `given` is the
// call's tuple of positional arguments when it holds exactly those (every
// parameter given by position), so that a routine may pass it on as it is;
// otherwise NULL.
using FunctionImpl = PyObject *(*)(FunctionObject *self, PyObject *const *argv, PyObject *given);

constexpr int kMaxParams = 12;

// The parameter list of a method that takes only its instance.
inline constexpr const char *kSelfOnly[] = {"self"};

struct FunctionDef {
    const char *name;         // __name__ and the name in binding messages
    const char *const *names; // parameter names, then further local names
    int8_t nparams;           // parameters; 0 and 1 have their own call forms
    int8_t nrequired;         // parameters without a default (they come first)
    int8_t nlocals;           // local names after the parameters, for __code__
    uint16_t text_mask;       // bit i: parameter i must be exactly str or None
    FunctionImpl impl;
    const void *data;         // what the routine needs to know about this function
};

struct FunctionObject {
    PyObject_HEAD
    const FunctionDef *def;
    PyObject *bound_defaults; // tuple used by binding; __defaults__ may be replaced, this is not
    PyObject *name;           // __name__
    PyObject *qualname;       // __qualname__
    PyObject *module;         // __module__
    PyObject *doc;            // __doc__
    PyObject *globals;        // __globals__: the module dict the routine looks names up in
    PyObject *defaults;       // __defaults__ (tuple or NULL for None)
    PyObject *kwdefaults;     // __kwdefaults__ (dict or NULL for None)
    PyObject *annotations;    // __annotations__ (dict, made lazily when NULL)
    PyObject *code;           // __code__, made lazily
    PyObject *dict;           // __dict__
    PyObject *weakrefs;
};

struct FunctionSpec {
    const FunctionDef *def;
    PyObject *qualname;    // str
    PyObject *module;      // __module__ value
    const char *doc;       // UTF-8 text, or nullptr for None
    PyObject *globals;     // dict
    PyObject *defaults;    // tuple of the trailing parameters' defaults, or nullptr
    PyObject *annotations; // dict, or nullptr for an empty one
};

// Readies the type once per process; 0 on success, -1 with an exception.
int function_type_ready();

// A new function object; NULL with an exception set on failure.
Ref new_function(const FunctionSpec &spec);

bool is_function(PyObject *op);

} // namespace capi

#endif // QZ_CAPI_FUNCTION_H
