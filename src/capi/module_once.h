// module_once.h - multi-phase module initialisation that runs a module's
// body at most once per process.
//
// The module object that is being (or was) initialised is kept; creating the
// module again, also under another import name, returns it and its body does
// not run again. Running the body on any other module object is refused. A
// body that fails leaves nothing kept, so the next import starts over. Both
// slots refuse any interpreter but the main one with ImportError.
#ifndef QZ_CAPI_MODULE_ONCE_H
#define QZ_CAPI_MODULE_ONCE_H

#include "boundary.h"
#include "ref.h"

namespace orvane::capi {

struct ModuleOnce {
    const char *module_name;       // the name in the re-initialisation error
    const char *table_name;        // also entered in sys.modules under this name
    int (*body)(PyObject *module); // 0 on success, -1 with an exception
    ProcessRef instance;
};

// The Py_mod_create slot: the kept module, or a new one with the usual
// attributes copied from the spec.
PyObject *module_create(ModuleOnce &once, PyObject *spec);

// The Py_mod_exec slot.
int module_exec(ModuleOnce &once, PyObject *module);

// The definition of the module that `once` initialises, for its PyInit
// function: no documentation, no functions, no per-module state, and the
// two slots above. One process-wide module object also means it is not for
// subinterpreters, which the slots refuse (and from 3.12 the definition says).
template <ModuleOnce &once> struct OnceSlots {
    static PyObject *create(PyObject *spec, PyModuleDef *) { return module_create(once, spec); }
    static int exec(PyObject *module) { return module_exec(once, module); }
};

template <ModuleOnce &once> PyModuleDef &once_module_definition() {
    static PyModuleDef_Slot slots[] = {
        {Py_mod_create, reinterpret_cast<void *>(guarded<&OnceSlots<once>::create>)},
        {Py_mod_exec, reinterpret_cast<void *>(guarded<&OnceSlots<once>::exec>)},
#ifdef Py_mod_multiple_interpreters
        {Py_mod_multiple_interpreters, Py_MOD_MULTIPLE_INTERPRETERS_NOT_SUPPORTED},
#endif
        {0, nullptr},
    };
    static PyModuleDef definition = {
        PyModuleDef_HEAD_INIT, once.module_name, nullptr, 0, nullptr, slots, nullptr, nullptr, nullptr};
    return definition;
}

} // namespace orvane::capi

#endif // QZ_CAPI_MODULE_ONCE_H
