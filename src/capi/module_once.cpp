// module_once.cpp - see module_once.h.
#include "module_once.h"

namespace orvane::capi {
namespace {

// Copies spec.<from> to module.<to>; a missing spec attribute is skipped, and
// so is None unless it is allowed.
int copy_spec_attribute(PyObject *spec, PyObject *module_dict, const char *from, const char *to, bool allow_none) {
    Ref value = Ref::steal(PyObject_GetAttrString(spec, from));
    if (!value) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError))
            return -1;
        PyErr_Clear();
        return 0;
    }
    if (value.get() == Py_None && !allow_none)
        return 0;
    return PyDict_SetItemString(module_dict, to, value.get());
}

int enter_in_module_table(const char *table_name, PyObject *module) {
    PyObject *modules = PyImport_GetModuleDict(); // borrowed
    Ref key = Ref::steal(PyUnicode_FromString(table_name));
    if (!key)
        return -1;
    PyObject *existing = PyDict_GetItemWithError(modules, key.get()); // borrowed
    if (existing)
        return 0;
    if (PyErr_Occurred())
        return -1;
    return PyDict_SetItem(modules, key.get(), module);
}

// The module object, its classes and everything they hold belong to the
// interpreter that imported it first; another interpreter would share them
// and tear them down when it ends. So only the main interpreter may import
// it, on every version (the module slot alone refuses only the
// subinterpreters that check their extensions).
bool in_main_interpreter() { return PyThreadState_Get()->interp == main_interpreter(); }

// The refusal, for the module of that name (NULL: reading it failed).
void refuse_subinterpreter(Ref name) {
    if (name)
        PyErr_Format(PyExc_ImportError, "module %S does not support loading in subinterpreters", name.get());
}

// Keeps `module` as the instance while the body runs; unless committed, lets
// it go again when it ends, whether the body failed or an exception is on its
// way to the slot's boundary.
class Provisional {
public:
    Provisional(ModuleOnce &once, PyObject *module) : once_(once) { once_.instance.reset(Ref::borrow(module)); }
    Provisional(const Provisional &) = delete;
    Provisional &operator=(const Provisional &) = delete;
    ~Provisional() noexcept(false) {
        if (committed_ || !may_release())
            return;
        // Dropping the reference may run finalizers; they must not see the
        // pending exception.
        PendingError failure;
        once_.instance.clear();
    }
    void commit() noexcept { committed_ = true; }

private:
    ModuleOnce &once_;
    bool committed_ = false;
};

} // namespace

PyObject *module_create(ModuleOnce &once, PyObject *spec) {
    if (!in_main_interpreter()) {
        refuse_subinterpreter(Ref::steal(PyObject_GetAttrString(spec, "name")));
        return nullptr;
    }
    if (once.instance)
        return Ref::borrow(once.instance.get()).release();
    Ref name = Ref::steal(PyObject_GetAttrString(spec, "name"));
    if (!name)
        return nullptr;
    Ref module = Ref::steal(PyModule_NewObject(name.get()));
    if (!module)
        return nullptr;
    PyObject *dict = PyModule_GetDict(module.get()); // borrowed
    if (!dict || copy_spec_attribute(spec, dict, "loader", "__loader__", true) < 0 ||
        copy_spec_attribute(spec, dict, "origin", "__file__", true) < 0 ||
        copy_spec_attribute(spec, dict, "parent", "__package__", true) < 0 ||
        copy_spec_attribute(spec, dict, "submodule_search_locations", "__path__", false) < 0)
        return nullptr;
    return module.release();
}

int module_exec(ModuleOnce &once, PyObject *module) {
    if (!in_main_interpreter()) {
        refuse_subinterpreter(Ref::steal(PyModule_GetNameObject(module)));
        return -1;
    }
    if (once.instance) {
        if (once.instance.get() == module)
            return 0;
        PyErr_Format(PyExc_RuntimeError, "Module '%s' has already been imported. Re-initialisation is not supported.",
                     once.module_name);
        return -1;
    }
    // Kept from the start, so that an import of the module under another
    // name while its body runs finds this object.
    Provisional kept(once, module);
    PyObject *builtins = PyImport_AddModule("builtins"); // borrowed
    if (!builtins || PyObject_SetAttrString(module, "__builtins__", builtins) < 0 ||
        enter_in_module_table(once.table_name, module) < 0 || once.body(module) < 0)
        return -1;
    kept.commit();
    return 0;
}

} // namespace orvane::capi
