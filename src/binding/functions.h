// functions.h - every SDK wrapper of QZOpenNative described as data.
//
// A row gives the wrapper's name, the role of its result, its parameters
// (each with its role and, where it has one, its default) and its
// documentation, in the order of the C prototype it wraps. What a wrapper
// does follows from the roles alone (see roles.h and engine.cpp): the C
// types it declares before each call, its annotations, the texts it tests
// and encodes, the request slot `_QZOpenNative__<name>Callback` of a
// wrapper with a callback, the record a player's callbacks are packed into.
#ifndef QZ_BINDING_FUNCTIONS_H
#define QZ_BINDING_FUNCTIONS_H

#include "roles.h"

namespace binding {

constexpr int kMaxRowParams = 8;

struct Params {
    Param p[kMaxRowParams];
};

struct Row {
    const char *name;
    Role result; // Role::Nothing: no restype is declared, and the wrapper returns None
    Params params;
    const char *doc;
};

extern const Row kRows[];
extern const int kRowCount;

} // namespace binding

#endif // QZ_BINDING_FUNCTIONS_H
