// state.cpp - see state.h.
#include "state.h"

#include <utility>

#include "../capi/imports.h"

namespace binding {
namespace {

// Fills two process-wide tables indexed by enum value, so each text must stand at its enumerator's
// position; the static_asserts check the number of entries, not their order. init_names needs no
// module globals, while init_ctypes does.
constexpr const char *kNameText[] = {
    "sdk.QZOpenNative", "QZOpenNative", "_QZOpenNative__lib", "argtypes", "restype",
    "_SDKReqCallback",  "int",          "unicode",            "return",
};
static_assert(sizeof(kNameText) / sizeof(kNameText[0]) == static_cast<size_t>(Name::Count), "one text per name");

// The record SDKIPCReqResponse is the module's own, set once it is defined.
constexpr const char *kCTypeName[] = {nullptr, "c_void_p", "c_int", "c_int64", "c_char_p", "Structure", nullptr};
static_assert(sizeof(kCTypeName) / sizeof(kCTypeName[0]) == static_cast<size_t>(CType::Count), "one per C type");

} // namespace

capi::ProcessRef names[static_cast<int>(Name::Count)];
capi::ProcessRef ctypes[static_cast<int>(CType::Count)];

int init_names() {
    for (int i = 0; i < static_cast<int>(Name::Count); ++i) {
        // Slots filled by an earlier, interrupted run are kept.
        if (names[i])
            continue;
        capi::Ref text = capi::intern(kNameText[i]);
        if (!text)
            return -1;
        names[i].reset(std::move(text));
    }
    return 0;
}

int init_ctypes(PyObject *globals) {
    for (int i = 1; i < static_cast<int>(CType::Count); ++i) {
        if (!kCTypeName[i])
            continue;
        capi::Ref type = capi::lookup_global(globals, kCTypeName[i]);
        if (!type)
            return -1;
        ctypes[i].reset(std::move(type));
    }
    return 0;
}

void set_response_ctype(capi::Ref record) { ctypes[static_cast<int>(CType::Response)].reset(std::move(record)); }

} // namespace binding
