// static_type.h - a statically allocated type object, zeroed but for its
// object header; its slots are filled in before PyType_Ready.
#ifndef QZ_CAPI_STATIC_TYPE_H
#define QZ_CAPI_STATIC_TYPE_H

#include "compat.h"

namespace orvane::capi {

inline PyTypeObject blank_type() {
    PyTypeObject type{};
    type.ob_base = PyVarObject{PyObject_HEAD_INIT(nullptr) 0};
    return type;
}

} // namespace orvane::capi

#endif // QZ_CAPI_STATIC_TYPE_H
