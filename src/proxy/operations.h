// operations.h - the class NetcamProxy described as data.
//
// Each operation is a public method and its private counterpart
// `__<name>Native`, which gets the public method's parameters, under their
// native names, followed by the proxy's context value `pDevCtxHandle`. The
// counterpart calls the QZOpenNative static method the row names with the
// device handle first (`dev.handle()` of the Device parameter), then, for a
// request, the callback and the context, then the other parameters in order.
// The result's role tells the three kinds apart:
//   Int32   a request, returning the SDK's request ID;
//   Handle  initDev: the handle comes from SDKCreateDevice, and a device the
//           SDK function refuses is deleted again;
//   Nothing destroyDev: returns None, and the public method lets no ordinary
//           exception out.
#ifndef QZ_PROXY_OPERATIONS_H
#define QZ_PROXY_OPERATIONS_H

#include "../binding/roles.h"

namespace proxy {

using binding::Param;
using binding::Role;

constexpr int kMaxOperationParams = 6;

struct Operation {
    const char *name;                  // the public method
    const char *sdk;                   // the QZOpenNative static method its counterpart calls
    Role result;
    Param params[kMaxOperationParams]; // of the public method, after self; `native`: the counterpart's name
    const char *doc;                   // of the public method
};

extern const Operation kOperations[];
extern const int kOperationCount;

} // namespace proxy

#endif // QZ_PROXY_OPERATIONS_H
