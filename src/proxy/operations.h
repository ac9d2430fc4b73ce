// operations.h - the class NetcamProxy described as data.
//
// Each operation is a public method and its private counterpart
// `__<name>Native`, which gets the public method's parameters followed by the
// proxy's context value `pDevCtxHandle`. What a counterpart does follows from
// the operation's kind: a request asks `dev.handle()` for the device handle
// and calls the QZOpenNative static method of its name ("SDK" + the name
// with a capital first letter) with the handle, the callback, the context and
// then its own parameters.
#ifndef QZ_PROXY_OPERATIONS_H
#define QZ_PROXY_OPERATIONS_H

#include <cstdint>

namespace proxy {

enum class Kind : uint8_t {
    CreateDevice, // initDev: SDKCreateDevice, then SDKInitDevice
    DeleteDevice, // destroyDev: SDKDeleteDevice(dev.handle()), guarded in the public method
    Request,
};

constexpr int kMaxOperationParams = 6;

struct Operation {
    const char *name;
    Kind kind;
    const char *params[kMaxOperationParams];        // of the public method, after self
    const char *native_params[kMaxOperationParams]; // of the counterpart, before pDevCtxHandle
    const char *doc;                                // of the public method
};

extern const Operation kOperations[];
extern const int kOperationCount;

} // namespace proxy

#endif // QZ_PROXY_OPERATIONS_H
