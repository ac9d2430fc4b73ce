// methods.cpp - the functions of the class NetcamProxy, made from the
// operations table, and the routines they run.
//
// A public method looks up its counterpart and the context value on the
// instance (ordinary attribute lookups, so an instance or a subclass may
// replace either) and calls the counterpart with its own arguments and the
// context, by position. The counterparts reach the device only through
// `dev.handle()` and the SDK only through the static methods of the module
// global QZOpenNative.
#include "methods.h"

#include <utility>

#include "../capi/definitions.h"
#include "../capi/function.h"
#include "../capi/imports.h"
#include "operations.h"

namespace proxy {
namespace {

constexpr const char *kClassName = "NetcamProxy";
constexpr const char *kClassDoc = "IPCDevice 的上下文：创建、销毁设备，并向设备发送登录、连接、电机和视频端口请求。";

struct Plan {
    const Operation *op = nullptr;
    const char *public_names[kMaxOperationParams + 1] = {};
    const char *native_names[kMaxOperationParams + 2] = {};
    capi::ProcessRef native_name;     // "__reqLoginNative": the counterpart's name
    capi::FunctionDef public_def{};
    capi::FunctionDef native_def{};
    int8_t device = -1;               // index of the Device parameter among the counterpart's arguments
    int8_t callback = -1;             // index of the Callback parameter
    capi::ProcessRef counterpart;     // "_NetcamProxy__reqLoginNative"
    capi::ProcessRef sdk_method;      // "SDKReqLogin"
};

Plan plans[16];
constexpr int kPlanCount = static_cast<int>(sizeof(plans) / sizeof(plans[0]));

// The order must match kTexts, as text() uses the enumerator as an index. The assertion below
// catches a missing entry but not two swapped ones; Count must stay last.
enum class Text { Context, ClassGlobal, Handle, Create, Init, Delete, Count };
// The first text is spelled with its class prefix because PyObject_SetAttr and PyObject_GetAttr do
// no private-name mangling; only Python's own compiler does.
constexpr const char *kTexts[] = {"_NetcamProxy__mNativeDevCtxHandle", "QZOpenNative", "handle",
                                  "SDKCreateDevice", "SDKInitDevice", "SDKDeleteDevice"};
static_assert(sizeof(kTexts) / sizeof(kTexts[0]) == static_cast<size_t>(Text::Count), "one text per name");
capi::ProcessRef texts[static_cast<int>(Text::Count)];
capi::ProcessRef module_name;

// Returns a borrowed reference, and NULL until init_texts has stored the name.
PyObject *text(Text which) { return texts[static_cast<int>(which)].get(); }

const Plan &plan_of(capi::FunctionObject *fn) { return *static_cast<const Plan *>(fn->def->data); }

// ---- routines ---------------------------------------------------------------

PyObject *init_routine(capi::FunctionObject *, PyObject *const *argv, PyObject *) {
    capi::Ref zero = capi::Ref::steal(PyLong_FromLong(0));
    if (!zero || PyObject_SetAttr(argv[0], text(Text::Context), zero.get()) < 0)
        return nullptr;
    Py_RETURN_NONE;
}

// self.<counterpart>(*arguments, self._NetcamProxy__mNativeDevCtxHandle)
capi::Ref forward_to_counterpart(const Plan &plan, PyObject *const *argv, int nargs) {
    // nargs counts self, and so does the tuple size: self drops out and the context takes the
    // freed place. For reqLogin, nargs is 5 and the tuple holds dev, user, pwd, callback and the
    // context.
    PyObject *self = argv[0];
    capi::Ref counterpart = capi::Ref::steal(PyObject_GetAttr(self, plan.counterpart.get()));
    if (!counterpart)
        return counterpart;
    capi::Ref context = capi::Ref::steal(PyObject_GetAttr(self, text(Text::Context)));
    // Each step runs only if the one before succeeded, so a single check of the last holder covers
    // them all and the first exception is the one reported.
    capi::Ref args = context ? capi::Ref::steal(PyTuple_New(nargs)) : capi::Ref();
    if (!args)
        return args;
    for (int i = 1; i < nargs; ++i) {
        // PyTuple_SET_ITEM steals a reference while argv only lends its own, so each argument
        // needs an extra one. The context is already owned and is simply handed over below.
        Py_INCREF(argv[i]);
        PyTuple_SET_ITEM(args.get(), i - 1, argv[i]);
    }
    PyTuple_SET_ITEM(args.get(), nargs - 1, context.release());
    return capi::Ref::steal(PyObject_Call(counterpart.get(), args.get(), nullptr));
}

PyObject *public_routine(capi::FunctionObject *fn, PyObject *const *argv, PyObject *) {
    const Plan &plan = plan_of(fn);
    capi::Ref result = forward_to_counterpart(plan, argv, fn->def->nparams);
    if (plan.op->result != Role::Nothing)
        return result.release();
    // destroyDev never fails for an ordinary exception; the exception state
    // the caller was handling is left as it was.
    if (!result) {
        if (!PyErr_ExceptionMatches(PyExc_Exception))
            return nullptr;
        PyErr_Clear();
    }
    Py_RETURN_NONE;
}

// QZOpenNative.<method>, the class read afresh through the module global.
capi::Ref sdk_method(PyObject *globals, PyObject *method) {
    capi::Ref cls = capi::lookup_global(globals, text(Text::ClassGlobal));
    return cls ? capi::Ref::steal(PyObject_GetAttr(cls.get(), method)) : capi::Ref();
}

capi::Ref call_sdk_method(PyObject *globals, PyObject *method, PyObject *args) {
    capi::Ref callee = sdk_method(globals, method);
    if (!callee)
        return callee;
    return capi::Ref::steal(PyObject_Call(callee.get(), args, nullptr));
}

// Passes on whatever dev.handle() returns, None included; a NULL result means the lookup or the
// call raised.
capi::Ref device_handle(PyObject *dev) {
    capi::Ref handle = capi::Ref::steal(PyObject_GetAttr(dev, text(Text::Handle)));
    return handle ? capi::Ref::steal(PyObject_CallFunctionObjArgs(handle.get(), nullptr)) : capi::Ref();
}

// QZOpenNative.SDKDeleteDevice(handle), unless the handle is None.
int delete_handle(PyObject *globals, PyObject *handle) {
    // None means there is no device to release, which counts as success and makes no SDK call.
    if (handle == Py_None)
        return 0;
    capi::Ref args = capi::Ref::steal(PyTuple_Pack(1, handle));
    capi::Ref result = args ? call_sdk_method(globals, text(Text::Delete), args.get()) : capi::Ref();
    return result ? 0 : -1;
}

// The SDK method's arguments: the device handle, then the callback and the
// context when the operation has a callback, then its other parameters in
// order. Borrowed references into `out`; returns their count.
int sdk_arguments(const Plan &plan, PyObject *const *argv, int nparams, PyObject *handle, PyObject **out) {
    int n = 0;
    out[n++] = handle;
    if (plan.callback >= 0) {
        out[n++] = argv[plan.callback];
        out[n++] = argv[nparams - 1];
    }
    for (int i = 1; i < nparams - 1; ++i) {
        if (i != plan.callback && i != plan.device)
            out[n++] = argv[i];
    }
    return n;
}

capi::Ref call_with(PyObject *callee, const Plan &plan, PyObject *const *argv, int nparams, PyObject *handle) {
    PyObject *ordered[kMaxOperationParams + 2];
    const int n = sdk_arguments(plan, argv, nparams, handle, ordered);
    capi::Ref args = capi::Ref::steal(PyTuple_New(n));
    if (!args)
        return args;
    for (int i = 0; i < n; ++i) {
        Py_INCREF(ordered[i]);
        PyTuple_SET_ITEM(args.get(), i, ordered[i]);
    }
    return capi::Ref::steal(PyObject_Call(callee, args.get(), nullptr));
}

// __initDevNative(self, pcAddress, iHttpPort, pDevCtxHandle): creates the
// device and initialises it. A device the SDK refuses, or whose
// initialisation raises, is deleted again so that no context is left behind;
// the initialisation's own exception is the one that goes on.
PyObject *create_device(const Plan &plan, PyObject *globals, PyObject *const *argv, int nparams) {
    capi::Ref no_args = capi::Ref::steal(PyTuple_New(0));
    capi::Ref handle = no_args ? call_sdk_method(globals, text(Text::Create), no_args.get()) : capi::Ref();
    if (!handle)
        return nullptr;
    capi::Ref callee = sdk_method(globals, plan.sdk_method.get());
    capi::Ref status = callee ? call_with(callee.get(), plan, argv, nparams, handle.get()) : capi::Ref();
    if (!status) {
        capi::PendingError initialisation_error;
        if (delete_handle(globals, handle.get()) < 0)
            PyErr_Clear();
        return nullptr;
    }
    capi::Ref zero = capi::Ref::steal(PyLong_FromLong(0));
    const int initialised = zero ? PyObject_RichCompareBool(status.get(), zero.get(), Py_GE) : -1;
    if (initialised < 0)
        return nullptr;
    if (initialised)
        return handle.release();
    if (delete_handle(globals, handle.get()) < 0)
        return nullptr;
    return zero.release();
}

// A counterpart that reaches its device: QZOpenNative.<sdk method>(dev.handle(),
// ...). A delete returns None.
PyObject *device_call(const Plan &plan, PyObject *globals, PyObject *const *argv, int nparams) {
    capi::Ref callee = sdk_method(globals, plan.sdk_method.get());
    capi::Ref handle = callee ? device_handle(argv[plan.device]) : capi::Ref();
    capi::Ref result = handle ? call_with(callee.get(), plan, argv, nparams, handle.get()) : capi::Ref();
    if (!result || plan.op->result != Role::Nothing)
        return result.release();
    Py_RETURN_NONE;
}

PyObject *native_routine(capi::FunctionObject *fn, PyObject *const *argv, PyObject *) {
    const Plan &plan = plan_of(fn);
    if (plan.device < 0)
        return create_device(plan, fn->globals, argv, fn->def->nparams);
    return device_call(plan, fn->globals, argv, fn->def->nparams);
}

// ---- building the functions ---------------------------------------------------

capi::FunctionDef function_def(const char *name, const char *const *names, const Param *params, int n,
                               capi::FunctionImpl impl, const Plan *plan) {
    uint16_t text_mask = 0;
    for (int i = 1; i < n && params[i - 1].role != Role::Nothing; ++i) {
        if (binding::traits(params[i - 1].role).passing == binding::Passing::Encoded)
            text_mask |= static_cast<uint16_t>(1u << i);
    }
    return {name, names, static_cast<int8_t>(n), static_cast<int8_t>(n), 0, text_mask, impl, plan};
}

int init_plan(Plan &plan, const Operation &op) {
    plan.op = &op;
    const int n = binding::count_params(op.params, kMaxOperationParams);
    plan.public_names[0] = plan.native_names[0] = "self";
    for (int i = 0; i < n; ++i) {
        const Param &param = op.params[i];
        plan.public_names[i + 1] = param.name;
        plan.native_names[i + 1] = param.native ? param.native : param.name;
        if (param.role == Role::Device)
            plan.device = static_cast<int8_t>(i + 1);
        if (param.role == Role::Callback)
            plan.callback = static_cast<int8_t>(i + 1);
    }
    plan.native_names[n + 1] = "pDevCtxHandle";
    capi::Ref native_name = capi::intern_format("__%sNative", op.name);
    // The counterpart's definition names it by the text of native_name, which lives as long as it.
    const char *native_text = native_name ? PyUnicode_AsUTF8(native_name.get()) : nullptr;
    capi::Ref counterpart = native_text ? capi::intern_format("_%s%s", kClassName, native_text) : capi::Ref();
    capi::Ref sdk = capi::intern(op.sdk);
    if (!counterpart || !sdk)
        return -1;
    plan.public_def = function_def(op.name, plan.public_names, op.params, n + 1, public_routine, &plan);
    plan.native_def = function_def(native_text, plan.native_names, op.params, n + 2, native_routine, &plan);
    plan.native_name.reset(std::move(native_name));
    plan.counterpart.reset(std::move(counterpart));
    plan.sdk_method.reset(std::move(sdk));
    return 0;
}

int init_texts() {
    for (int i = 0; i < static_cast<int>(Text::Count); ++i) {
        capi::Ref value = capi::intern(kTexts[i]);
        if (!value)
            return -1;
        texts[i].reset(std::move(value));
    }
    // The functions and the class carry this fixed module name, whatever name the globals hold.
    capi::Ref module = capi::intern("sdk.NetcamProxy");
    if (!module)
        return -1;
    module_name.reset(std::move(module));
    return 0;
}

capi::Ref annotation_of(PyObject *globals, Role role) {
    switch (binding::traits(role).annotation) {
    case binding::Annotation::Device:
        return capi::lookup_global(globals, "IPCDevice");
    case binding::Annotation::ReqCallback:
        return capi::lookup_global(globals, "SDKReqCallback");
    case binding::Annotation::Unicode:
        return capi::Ref::steal(PyUnicode_FromString("unicode"));
    default:
        break;
    }
    return capi::Ref::steal(PyUnicode_FromString("int"));
}

// The annotations of the function `def` of `plan`: its parameters' roles,
// and the counterpart's context as an int.
capi::Ref annotations_of(PyObject *globals, const Plan &plan, const capi::FunctionDef &def) {
    capi::Ref annotations = capi::Ref::steal(PyDict_New());
    if (!annotations)
        return annotations;
    for (int i = 1; i < def.nparams; ++i) {
        const Role role = i <= binding::count_params(plan.op->params, kMaxOperationParams) ? plan.op->params[i - 1].role
                                                                                            : Role::Context;
        capi::Ref value = annotation_of(globals, role);
        if (!value || PyDict_SetItemString(annotations.get(), def.names[i], value.get()) < 0)
            return capi::Ref();
    }
    if (plan.op->result != Role::Nothing && capi::set_item(annotations.get(), "return", capi::intern("int").get()) < 0)
        return capi::Ref();
    return annotations;
}

int add_function(PyObject *ns, PyObject *key, PyObject *globals, const capi::FunctionDef &def, const char *doc,
                 PyObject *annotations) {
    capi::Ref fn = capi::make_function(def, module_name.get(), kClassName, globals, doc, nullptr, annotations);
    return fn ? PyDict_SetItem(ns, key, fn.get()) : -1;
}

// Carries no Plan, so plan_of must not be used on this function.
const capi::FunctionDef kInitDef = {"__init__", capi::kSelfOnly, 1, 1, 0, 0, init_routine, nullptr};

} // namespace

int define_proxy_class(PyObject *globals) {
    if (init_texts() < 0)
        return -1;
    capi::Ref ns = capi::new_class_namespace(module_name.get(), kClassName);
    capi::Ref doc = capi::Ref::steal(PyUnicode_FromString(kClassDoc));
    if (!ns || capi::set_item(ns.get(), "__doc__", doc.get()) < 0)
        return -1;
    capi::Ref init_key = capi::intern("__init__");
    if (!init_key ||
        add_function(ns.get(), init_key.get(), globals, kInitDef, "创建设备代理；原生设备上下文值为 0。", nullptr) < 0)
        return -1;
    if (kOperationCount > kPlanCount) {
        PyErr_SetString(PyExc_SystemError, "more proxy operations than plans");
        return -1;
    }
    for (int i = 0; i < kOperationCount; ++i) {
        if (init_plan(plans[i], kOperations[i]) < 0)
            return -1;
    }
    for (int i = 0; i < kOperationCount; ++i) {
        const Plan &plan = plans[i];
        capi::Ref key = capi::intern(plan.op->name);
        capi::Ref annotations = key ? annotations_of(globals, plan, plan.public_def) : capi::Ref();
        if (!annotations ||
            add_function(ns.get(), key.get(), globals, plan.public_def, plan.op->doc, annotations.get()) < 0)
            return -1;
    }
    for (int i = 0; i < kOperationCount; ++i) {
        const Plan &plan = plans[i];
        capi::Ref annotations = annotations_of(globals, plan, plan.native_def);
        if (!annotations ||
            add_function(ns.get(), plan.counterpart.get(), globals, plan.native_def, nullptr, annotations.get()) < 0)
            return -1;
    }
    capi::Ref bases = capi::Ref::steal(PyTuple_New(0));
    capi::Ref cls = bases ? capi::make_class(reinterpret_cast<PyObject *>(&PyType_Type), kClassName, bases.get(),
                                             ns.get())
                          : capi::Ref();
    return capi::set_item(globals, kClassName, cls.get());
}

} // namespace proxy
