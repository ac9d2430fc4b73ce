// rows.h - every SDK wrapper of QZOpenNative described as data.
//
// A row gives the wrapper's name and parameters (annotation, default), the C
// argument and result types it declares on the SDK function before each
// call, and its documentation. What else a wrapper does follows from the
// row: a parameter annotated SDKReqCallback makes it a request whose
// callback goes through its slot `_QZOpenNative__<name>Callback`; text
// parameters are tested and encoded; an undeclared result type makes it
// return None.
#ifndef QZ_BINDING_ROWS_H
#define QZ_BINDING_ROWS_H

#include <cstdint>

#include "state.h"

namespace binding {

enum class Ann : uint8_t {
    Int,           // the text "int"
    Unicode,       // the text "unicode": a text parameter
    ReqCallback,   // the alias SDKReqCallback: a request callback
    PlayerContext, // the class SDKPlayerCallbackContext
};

struct Param {
    const char *name = nullptr;
    Ann ann = Ann::Int;
    bool has_default = false;
    bool default_is_none = false; // otherwise the default is default_int
    int default_int = 0;
};

constexpr int kMaxRowParams = 8;

struct Params {
    Param p[kMaxRowParams];
};

// C types in order; an empty list means the wrapper leaves argtypes as they are.
struct CTypes {
    CType t[kMaxRowParams];
};

// What a wrapper does around its SDK call, besides the request slot.
enum class Kind : uint8_t {
    Call,         // declare, call, return
    CreatePlayer, // packs the context into a record first, registers it after
    DeletePlayer, // removes the player's record after the SDK deleted the player
};

struct Row {
    const char *name;
    Params params;
    CTypes argtypes;
    CType restype; // CType::End: not declared, and the wrapper returns None
    const char *doc;
    Kind kind = Kind::Call;
};

constexpr Param P(const char *name) { return Param{name, Ann::Int, false, false, 0}; }
constexpr Param P(const char *name, int default_value) { return Param{name, Ann::Int, true, false, default_value}; }
constexpr Param Text(const char *name) { return Param{name, Ann::Unicode, false, false, 0}; }
constexpr Param Callback() { return Param{"pCallback", Ann::ReqCallback, false, false, 0}; }
constexpr Param OptionalCallback() { return Param{"pCallback", Ann::ReqCallback, true, true, 0}; }
constexpr Param PlayerContext(const char *name) { return Param{name, Ann::PlayerContext, false, false, 0}; }

extern const Row kRows[];
extern const int kRowCount;

} // namespace binding

#endif // QZ_BINDING_ROWS_H
