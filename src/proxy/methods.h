// methods.h - the class NetcamProxy.
#ifndef QZ_PROXY_METHODS_H
#define QZ_PROXY_METHODS_H

#include <Python.h>

namespace orvane::proxy {

// Defines the class in the module namespace, which already holds IPCDevice,
// SDKReqCallback and QZOpenNative.
int define_proxy_class(PyObject *globals);

} // namespace orvane::proxy

#endif // QZ_PROXY_METHODS_H
