// startup.cpp - the module sdk.NetcamProxy: once per process it imports
// IPCDevice, then SDKReqCallback and QZOpenNative (absolute imports, through
// the interpreter's import system), then defines the class NetcamProxy.
#include "../capi/function.h"
#include "../capi/imports.h"
#include "../capi/module_once.h"
#include "methods.h"

namespace orvane::proxy {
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

} // namespace
} // namespace orvane::proxy

QZ_MODINIT PyInit_NetcamProxy(void) {
    return PyModuleDef_Init(&orvane::capi::once_module_definition<orvane::proxy::once>());
}
