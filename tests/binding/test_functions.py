"""The native function object: what introspection sees, and how calls bind
their arguments (messages of refused calls, and that they change nothing)."""

import copy
import inspect
import pickle
import re
import sys
import types

import pytest

CJK = re.compile(u"[\u4e00-\u9fff]")


def wrappers(Q):
    return [(n, v.__func__) for n, v in vars(Q).items() if isinstance(v, staticmethod)]


def test_every_wrapper_looks_like_a_function(Q):
    for name, fn in wrappers(Q):
        assert getattr(Q, name) is fn and Q().__getattribute__(name) is fn
        assert fn.__name__ == name and fn.__qualname__ == "QZOpenNative." + name
        assert fn.__module__ == "sdk.QZOpenNative" and fn.__kwdefaults__ is None
        assert CJK.search(fn.__doc__), name
        code = fn.__code__
        params = list(inspect.signature(fn).parameters)
        assert code.co_argcount == len(params) and list(code.co_varnames[:len(params)]) == params
        spec = inspect.getfullargspec(fn)
        assert spec.args == params and spec.varargs is None and spec.varkw is None
        assert spec.defaults == fn.__defaults__


@pytest.mark.parametrize("name, params, defaults, annotations", [
    ("SDKAppReqStart", ["pCallback", "pContext", "bSync"], (None, 0, 1),
     {"pCallback": "alias", "pContext": "int", "bSync": "int", "return": "int"}),
    ("SDKAppReqStop", ["pCallback", "pContext", "bSync"], (None, 0, 0),
     {"pCallback": "alias", "pContext": "int", "bSync": "int", "return": "int"}),
    ("SDKCreateDevice", [], None, {"return": "int"}),
    ("SDKDeleteDevice", ["pDevHandle"], None, {"pDevHandle": "int"}),
    ("SDKInitDevice", ["pDevHandle", "pcAddress", "iHttpPort"], None,
     {"pDevHandle": "int", "pcAddress": "unicode", "iHttpPort": "int", "return": "int"}),
])
def test_lifecycle_signatures(mod, Q, name, params, defaults, annotations):
    fn = getattr(Q, name)
    expected = {k: (mod.SDKReqCallback if v == "alias" else v) for k, v in annotations.items()}
    assert list(inspect.signature(fn).parameters) == params
    assert fn.__defaults__ == defaults and fn.__annotations__ == expected
    assert list(fn.__annotations__) == list(expected)


def test_function_attributes_are_writable_like_a_functions(Q):
    fn = Q.SDKReqLogin
    fn.custom = 1
    assert fn.__dict__ == {"custom": 1}
    del fn.custom
    with pytest.raises(TypeError):
        fn.__defaults__ = [1]
    with pytest.raises(TypeError):
        fn.__name__ = 3


def test_methods_bind_to_their_instance(mod):
    response = mod.SDKIPCReqResponse()
    bound = response.__init__
    assert bound.__self__ is response and bound.__func__ is vars(mod.SDKIPCReqResponse)["__init__"]
    assert list(inspect.signature(vars(mod.SDKIPCReqResponse)["__init__"]).parameters) == ["self"]
    assert list(inspect.signature(bound).parameters) == []


def S(text):
    return type("S", (str,), {})(text)


REFUSED = [
    # (wrapper, args, kwargs, message)
    ("SDKAppReqStart", (None, 0, 1, 4), {}, "SDKAppReqStart() takes at most 3 positional arguments (4 given)"),
    ("SDKAppReqStart", (), {"foo": 1}, "SDKAppReqStart() got an unexpected keyword argument 'foo'"),
    ("SDKAppReqStart", (None,), {"pCallback": None},
     "SDKAppReqStart() got multiple values for keyword argument 'pCallback'"),
    ("SDKAppReqStart", (), {1: 2}, "SDKAppReqStart() keywords must be strings"),
    ("SDKAppReqStop", (None, 0, 0), {"bSync": 1, "x": 2},
     "SDKAppReqStop() got multiple values for keyword argument 'bSync'"),
    ("SDKInitDevice", (), {}, "SDKInitDevice() takes exactly 3 positional arguments (0 given)"),
    ("SDKInitDevice", (1,), {"iHttpPort": 2}, "SDKInitDevice() takes exactly 3 positional arguments (1 given)"),
    ("SDKInitDevice", (1, "a", 2, 3), {}, "SDKInitDevice() takes exactly 3 positional arguments (4 given)"),
    ("SDKInitDevice", (), {"pDevHandle": 1, "pcAddress": "a", "iHttpPort": 2, "x": 0},
     "SDKInitDevice() got an unexpected keyword argument 'x'"),
    ("SDKInitDevice", (1, b"10.0.0.1", 80), {},
     "Argument 'pcAddress' has incorrect type (expected str, got bytes)"),
    ("SDKInitDevice", (1, S("10.0.0.1"), 80), {}, "Argument 'pcAddress' has incorrect type (expected str, got S)"),
    ("SDKDeleteDevice", (), {}, "SDKDeleteDevice() takes exactly one argument (0 given)"),
    ("SDKDeleteDevice", (1, 2), {}, "SDKDeleteDevice() takes exactly one argument (2 given)"),
    ("SDKDeleteDevice", (), {"pDevHandle": 1}, "SDKDeleteDevice() takes no keyword arguments"),
    ("SDKCreateDevice", (1,), {}, "SDKCreateDevice() takes no arguments (1 given)"),
    ("SDKCreateDevice", (), {"x": 1}, "SDKCreateDevice() takes no keyword arguments"),
    ("SDKReqLogin", (1, None, 0, b"u", 1), {}, "Argument 'pcUser' has incorrect type (expected str, got bytes)"),
    ("SDKReqLogin", (1, None, 0, "u", 1), {}, "Argument 'pcPwd' has incorrect type (expected str, got int)"),
    ("SDKReqMotorMoveTo", (1, None, 0, 5), {}, "SDKReqMotorMoveTo() takes at least 5 positional arguments (4 given)"),
    ("SDKReqMotorMoveTo", (1, None, 0, 5, 6, 7, 8), {},
     "SDKReqMotorMoveTo() takes at most 6 positional arguments (7 given)"),
    ("SDKDevIsSupportPTZ", (), {}, "SDKDevIsSupportPTZ() takes at least 1 positional argument (0 given)"),
    ("SDKDevIsSupportPTZ", (1,), {"iChannel": 0, "iListType": 1, "x": 3},
     "SDKDevIsSupportPTZ() got an unexpected keyword argument 'x'"),
]


@pytest.mark.parametrize("name, args, kwargs, message", REFUSED)
def test_refused_calls_change_nothing(Q, sim, restore_slots, name, args, kwargs, message):
    marker = object()
    slots = [n for n in vars(Q) if n.startswith("_QZOpenNative__SDK") and n.endswith("Callback")]
    for slot in slots:
        setattr(Q, slot, marker)
    with pytest.raises(TypeError) as err:
        getattr(Q, name)(*args, **kwargs)
    assert str(err.value) == message
    assert all(getattr(Q, slot) is marker for slot in slots)
    assert sim.count(name) == 0


@pytest.mark.parametrize("owner, attr, args, kwargs, message", [
    ("SDKIPCReqResponse", None, (1,), {}, "__init__() takes exactly one argument (2 given)"),
    ("SDKIPCReqResponse", None, (), {"mReqID": 1}, "__init__() takes no keyword arguments"),
    ("SDKPlayerCallbackContext", None, (1,), {}, "__init__() takes exactly one argument (2 given)"),
    ("SDKPlayerCallbackContext", "__PlayStartCallback", (), {"playHandler": 1},
     "__PlayStartCallback() takes no keyword arguments"),
    ("SDKPlayerCallbackContext", "__PlayStopCallback", (1,), {},
     "__PlayStopCallback() takes exactly 2 positional arguments (1 given)"),
    ("SDKPlayerCallbackContext", "__SnapshotCallback", (1, 2), {"pcFile": 3},
     "__SnapshotCallback() takes exactly 3 positional arguments (2 given)"),
    ("SDKPlayerCallbackContext", "__SnapshotCallback", (1, 2, 3), {"pcFile": 3},
     "__SnapshotCallback() got an unexpected keyword argument 'pcFile'"),
])
def test_refused_calls_of_module_classes(mod, owner, attr, args, kwargs, message):
    cls = getattr(mod, owner)
    target = getattr(cls, "_%s%s" % (owner, attr)) if attr else cls
    with pytest.raises(TypeError) as err:
        target(*args, **kwargs)
    assert str(err.value) == message


def module_functions(mod):
    import orvane.sdk.NetcamProxy as proxy_module
    proxy = vars(proxy_module.NetcamProxy)
    context = mod.SDKPlayerCallbackContext
    return [mod.QZOpenNative.SDKReqLogin, mod.QZOpenNative.SDKCreateDevice,
            context._SDKPlayerCallbackContext__PlayStartCallback, vars(mod.SDKIPCReqResponse)["__init__"],
            proxy["initDev"], proxy["_NetcamProxy__reqLoginNative"]]


def test_functions_copy_as_themselves(mod):
    for fn in module_functions(mod):
        assert fn.__reduce__() == fn.__qualname__ and fn.__reduce_ex__(2) == fn.__qualname__
        assert copy.copy(fn) is fn and copy.deepcopy(fn) is fn
    context = mod.SDKPlayerCallbackContext()
    twin = copy.deepcopy(context)
    assert twin is not context and vars(twin) == vars(context)
    assert all(vars(twin)[k] is v for k, v in vars(context).items())


def pickle_outcome(fn, dumps, protocol):
    """What pickling and unpickling `fn` gives, with its repr taken out of messages."""
    try:
        loaded = pickle.loads(dumps(fn, protocol))
    except Exception as e:  # noqa: BLE001 - the outcome is compared, whatever it is
        return type(e), str(e).replace(repr(fn), "<fn>")
    return "itself" if loaded is fn else "another"


@pytest.fixture
def home():
    """An importable module to move a function's __module__ to."""
    module = sys.modules["qz_pickle_home"] = types.ModuleType("qz_pickle_home")
    yield module
    del sys.modules["qz_pickle_home"]


@pytest.mark.parametrize("place", ["own", "importable", "unimportable"])
def test_functions_pickle_like_python_functions(mod, home, place):
    def python_function():
        pass
    for fn in module_functions(mod):
        saved = fn.__module__, fn.__qualname__
        if place == "importable":
            fn.__module__, fn.__qualname__ = "qz_pickle_home", "target"
        elif place == "unimportable":
            fn.__module__ = "sdk.NoSuchModule"
        twin_module, twin_qualname = fn.__module__, fn.__qualname__
        try:
            for dumps in (pickle.dumps, pickle._dumps):
                for protocol in range(pickle.HIGHEST_PROTOCOL + 1):
                    home.target = fn
                    ours = pickle_outcome(fn, dumps, protocol)
                    python_function.__module__, python_function.__qualname__ = twin_module, twin_qualname
                    home.target = python_function
                    assert ours == pickle_outcome(python_function, dumps, protocol), (fn, dumps, protocol)
                    if place == "importable":
                        assert ours == "itself"
        finally:
            fn.__module__, fn.__qualname__ = saved
