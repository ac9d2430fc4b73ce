// definitions.h - the C-API layer's definition helpers, bound to this
// module: everything defined here reports "sdk.QZOpenNative" as its module,
// whatever name the module was imported under.
#ifndef QZ_BINDING_DEFINITIONS_H
#define QZ_BINDING_DEFINITIONS_H

#include "../capi/definitions.h"
#include "state.h"

namespace orvane::binding {

using capi::make_class;
using capi::set_item;

inline capi::Ref make_function(PyObject *globals, const capi::FunctionDef &def, const char *owner, const char *doc,
                               PyObject *defaults, PyObject *annotations) {
    return capi::make_function(def, name(Name::Module), owner, globals, doc, defaults, annotations);
}

inline capi::Ref new_class_namespace(const char *qualname) {
    return capi::new_class_namespace(name(Name::Module), qualname);
}

} // namespace orvane::binding

#endif // QZ_BINDING_DEFINITIONS_H
