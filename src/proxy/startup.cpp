// startup.cpp - the module sdk.NetcamProxy: once per process it imports
// IPCDevice, then SDKReqCallback and QZOpenNative (absolute imports, through
// the interpreter's import system), then defines the class NetcamProxy.
#include "../capi/function.h"
#include "../capi/imports.h"
#include "../capi/module_once.h"
#include "methods.h"

namespace proxy {
namespace {

int module_body(PyObject *module) {
    PyObject *globals = PyModule_GetDict(module); // borrowed
    if (!globals || capi::function_type_ready() < 0 ||
        capi::import_names_from(globals, "orvane.sdk.IPCDevice", {"IPCDevice"}) < 0 ||
        capi::import_names_from(globals, "orvane.sdk.QZOpenNative", {"SDKReqCallback", "QZOpenNative"}) < 0)
        return -1;
    return define_proxy_class(globals);
}

capi::ModuleOnce once = {"NetcamProxy", "sdk.NetcamProxy", module_body, {}};

PyObject *create(PyObject *spec, PyModuleDef *) { return capi::module_create(once, spec); }
int exec(PyObject *module) { return capi::module_exec(once, module); }

PyModuleDef_Slot slots[] = {
    {Py_mod_create, reinterpret_cast<void *>(create)},
    {Py_mod_exec, reinterpret_cast<void *>(exec)},
#ifdef Py_mod_multiple_interpreters
    {Py_mod_multiple_interpreters, Py_MOD_MULTIPLE_INTERPRETERS_NOT_SUPPORTED},
#endif
    {0, nullptr},
};

PyModuleDef module_def = {PyModuleDef_HEAD_INIT, "NetcamProxy", nullptr, 0, nullptr, slots, nullptr, nullptr, nullptr};

} // namespace
} // namespace proxy

QZ_MODINIT PyInit_NetcamProxy(void) { return PyModuleDef_Init(&proxy::module_def); }
