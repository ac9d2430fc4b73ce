// startup.cpp - the module sdk.QZOpenNative: its initialisation entry point
// and the module body, which runs once per process in this order:
//   import os; from ctypes import *; from typing import Callable, Any;
//   __DLL_DIR__, __DLL_PATH__; the library directory appended to the search
//   path; records, prototypes, aliases; SDKPlayerCallbackContext; the class
//   QZOpenNative (constants, library object, callback slots, the callback
//   dictionary, the wrappers); __test__.
#include "../capi/attributes.h"
#include "../capi/function.h"
#include "../capi/imports.h"
#include "../capi/module_once.h"
#include "callbacks.h"
#include "constants.h"
#include "ctypes_functions.h"
#include "definitions.h"
#include "engine.h"
#include "keepalive.h"
#include "platform.h"
#include "player_callback_class.h"
#include "player_record_registry.h"
#include "state.h"

namespace orvane::binding {
namespace {

// os.path.<function>(argument[, second])
capi::Ref os_path_call(PyObject *globals, const char *function, PyObject *argument, PyObject *second = nullptr) {
    // Each lookup runs only if the one before it succeeded, so a failure falls through to the
    // single test below.
    capi::Ref os = capi::lookup_global(globals, "os");
    capi::Ref path = os ? capi::Ref::steal(PyObject_GetAttrString(os.get(), "path")) : capi::Ref();
    capi::Ref callee = path ? capi::Ref::steal(PyObject_GetAttrString(path.get(), function)) : capi::Ref();
    // A null argument left by a failed earlier step gives an empty Ref, which lets callers chain
    // calls and test the last result.
    if (!callee || !argument)
        return capi::Ref();
    // The argument list ends at the first null, so without a second argument this is a
    // one-argument call such as abspath(x); join passes two.
    return capi::Ref::steal(PyObject_CallFunctionObjArgs(callee.get(), argument, second, nullptr));
}

// __DLL_DIR__ = abspath(dirname(abspath(__file__)) + "<sep>..<sep>dll<sep>")
// __DLL_PATH__ = join(__DLL_DIR__, "<library file>")
int bind_library_location(PyObject *globals) {
    capi::Ref file = capi::lookup_global(globals, "__file__");
    if (!file)
        return -1;
    // Made absolute before dirname, because dirname of a bare file name is the empty string and
    // would lose the package directory.
    capi::Ref absolute = os_path_call(globals, "abspath", file.get());
    capi::Ref package_dir = os_path_call(globals, "dirname", absolute.get());
    capi::Ref suffix = capi::Ref::steal(PyUnicode_FromString(kLibraryLocation.dir_from_package));
    if (!package_dir || !suffix)
        return -1;
    // Plain concatenation works because the suffix begins with a separator. With "/" as separator,
    // "/app/sdk" becomes "/app/sdk/../dll/", which abspath reduces to "/app/dll".
    capi::Ref joined = capi::Ref::steal(PyNumber_Add(package_dir.get(), suffix.get()));
    capi::Ref dll_dir = os_path_call(globals, "abspath", joined.get());
    if (set_item(globals, "__DLL_DIR__", dll_dir.get()) < 0)
        return -1;
    capi::Ref file_name = capi::Ref::steal(PyUnicode_FromString(kLibraryLocation.file_name));
    capi::Ref dll_path = file_name ? os_path_call(globals, "join", dll_dir.get(), file_name.get()) : capi::Ref();
    return set_item(globals, "__DLL_PATH__", dll_path.get());
}

// os.environ["<path variable>"] += "<separator>" + __DLL_DIR__
int extend_search_path(PyObject *globals) {
    capi::Ref os = capi::lookup_global(globals, "os");
    capi::Ref environment = os ? capi::Ref::steal(PyObject_GetAttrString(os.get(), "environ")) : capi::Ref();
    capi::Ref key = capi::Ref::steal(PyUnicode_FromString(kLibraryLocation.path_variable));
    if (!environment || !key)
        return -1;
    // An unset variable raises KeyError here, and the import fails with it; no empty value is
    // assumed.
    capi::Ref current = capi::Ref::steal(PyObject_GetItem(environment.get(), key.get()));
    if (!current)
        return -1;
    capi::Ref separator = capi::Ref::steal(PyUnicode_FromString(kLibraryLocation.path_separator));
    capi::Ref dll_dir = capi::lookup_global(globals, "__DLL_DIR__");
    if (!separator || !dll_dir)
        return -1;
    // The separator goes in front, so the directory is added at the end and existing entries are
    // searched first.
    capi::Ref addition = capi::Ref::steal(PyNumber_Add(separator.get(), dll_dir.get()));
    if (!addition)
        return -1;
    capi::Ref extended = capi::Ref::steal(PyNumber_InPlaceAdd(current.get(), addition.get()));
    // A str is immutable, so the sum is a new object that must be stored back. Assigning through
    // os.environ also updates the environment of the process, not just the mapping.
    return extended ? PyObject_SetItem(environment.get(), key.get(), extended.get()) : -1;
}

// cdll.LoadLibrary(__DLL_PATH__)
capi::Ref load_library(PyObject *globals) {
    // Libraries loaded through cdll use the C calling convention, and ctypes releases the GIL
    // during their calls.
    capi::Ref cdll = capi::lookup_global(globals, "cdll");
    capi::Ref loader = cdll ? capi::Ref::steal(PyObject_GetAttrString(cdll.get(), "LoadLibrary")) : capi::Ref();
    capi::Ref dll_path = loader ? capi::lookup_global(globals, "__DLL_PATH__") : capi::Ref();
    if (!dll_path)
        return capi::Ref();
    return capi::Ref::steal(PyObject_CallFunctionObjArgs(loader.get(), dll_path.get(), nullptr));
}

// A library that is not there at all (a package installed without the
// simulated SDK, and the maker's SDK not yet put in its place): the loader's
// OSError goes on exactly as raised (type, message, errno, winerror), and what
// to do travels beside it, where a traceback shows it: as a note from 3.11, as
// the error's cause before. Any other failure to load is left untouched.
void explain_missing_library(PyObject *globals) {
    if (!PyErr_ExceptionMatches(PyExc_OSError))
        return;
    PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    capi::Ref error_type = capi::Ref::steal(type), error = capi::Ref::steal(value);
    capi::Ref error_traceback = capi::Ref::steal(traceback);
    capi::Ref dll_dir = capi::lookup_global(globals, "__DLL_DIR__");
    capi::Ref dll_path = dll_dir ? capi::lookup_global(globals, "__DLL_PATH__") : capi::Ref();
    capi::Ref exists = dll_path ? os_path_call(globals, "exists", dll_path.get()) : capi::Ref();
    capi::Ref hint = exists && !PyObject_IsTrue(exists.get())
                         ? capi::Ref::steal(PyUnicode_FromFormat(
                               "%U holds no %s: `pip install orvane-sdk-simulator` puts the simulated SDK there; "
                               "for cameras, put the maker's %s there, with the libraries it needs",
                               dll_dir.get(), kLibraryLocation.file_name, kLibraryLocation.file_name))
                         : capi::Ref();
    if (hint && error) {
#if PY_VERSION_HEX >= 0x030B0000
        capi::Ref noted = capi::Ref::steal(PyObject_CallMethod(error.get(), "add_note", "O", hint.get()));
#else
        capi::Ref cause = capi::Ref::steal(PyObject_CallFunctionObjArgs(PyExc_ImportError, hint.get(), nullptr));
        if (cause)
            PyException_SetCause(error.get(), cause.release()); // steals
#endif
    }
    // A failure while explaining is not the import's failure: the loader's is.
    PyErr_Clear();
    PyErr_Restore(error_type.release(), error.release(), error_traceback.release());
}

int define_sdk_class(PyObject *globals) {
    capi::Ref ns = new_class_namespace("QZOpenNative");
    if (!ns || add_constants(ns.get()) < 0)
        return -1;
    capi::Ref lib = load_library(globals);
    if (!lib)
        explain_missing_library(globals);
    if (!lib || PyDict_SetItem(ns.get(), name(Name::Lib), lib.get()) < 0 || add_callback_slots(ns.get()) < 0)
        return -1;
    capi::Ref players = capi::Ref::steal(PyDict_New());
    if (set_item(ns.get(), "_QZOpenNative__SDKPlayerCallbackContextCallbackDic", players.get()) < 0 ||
        add_wrappers(ns.get(), globals) < 0)
        return -1;
    capi::Ref bases = capi::Ref::steal(PyTuple_New(0));
    if (!bases)
        return -1;
    capi::Ref cls = make_class(reinterpret_cast<PyObject *>(&PyType_Type), "QZOpenNative", bases.get(), ns.get());
    return set_item(globals, "QZOpenNative", cls.get());
}

int module_body(PyObject *module) {
    PyObject *globals = PyModule_GetDict(module); // borrowed
    // Comes first because name() returns null until init_names has run, and define_sdk_class uses
    // it as a dict key.
    if (!globals || init_names() < 0 || capi::function_type_ready() < 0 || capi::attributes_ready() < 0 ||
        init_keepalive() < 0 || init_player_records() < 0)
        return -1;
    capi::Ref os = capi::import_module(globals, "os");
    // The star import puts c_void_p and the other ctypes names into globals, where init_ctypes and
    // load_library look them up.
    if (set_item(globals, "os", os.get()) < 0 || capi::import_star_from(globals, "ctypes") < 0 ||
        capi::import_names_from(globals, "typing", {"Callable", "Any"}) < 0)
        return -1;
    // The location must be bound first: extend_search_path reads __DLL_DIR__ back from globals,
    // and load_library later reads __DLL_PATH__.
    if (bind_library_location(globals) < 0 || extend_search_path(globals) < 0 || init_ctypes(globals) < 0 ||
        init_ctypes_functions() < 0)
        return -1;
    if (define_callbacks(globals) < 0 || define_player_context(globals) < 0 || define_sdk_class(globals) < 0)
        return -1;
    // doctest looks for extra tests in __test__; an empty dict adds none.
    capi::Ref test = capi::Ref::steal(PyDict_New());
    return set_item(globals, "__test__", test.get());
}

capi::ModuleOnce once = {"QZOpenNative", "sdk.QZOpenNative", module_body, {}};

} // namespace
} // namespace orvane::binding

QZ_MODINIT PyInit_QZOpenNative(void) {
    return PyModuleDef_Init(&orvane::capi::once_module_definition<orvane::binding::once>());
}
