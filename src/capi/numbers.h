// numbers.h - small facts about Python ints, valid on every supported version
// (the int layout changed in 3.12, so nothing here reads it directly).
#ifndef QZ_CAPI_NUMBERS_H
#define QZ_CAPI_NUMBERS_H

#include "compat.h"

namespace orvane::capi {

// -1, 0 or 1 for an int below, equal to or above zero; 0 for anything else.
inline int int_sign(PyObject *value) {
    if (!PyLong_Check(value))
        return 0;
    int overflow = 0;
    const long small = PyLong_AsLongAndOverflow(value, &overflow);
    if (overflow)
        return overflow;
    return small < 0 ? -1 : small > 0 ? 1 : 0;
}

} // namespace orvane::capi

#endif // QZ_CAPI_NUMBERS_H
