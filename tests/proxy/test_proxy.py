"""The device proxy NetcamProxy: the module, the class, device creation and
deletion, and the requests it forwards to QZOpenNative."""

import inspect
import json
import re
import sys

import pytest

import orvane.sdk.NetcamProxy as proxy_module
from orvane.sdk.IPCDevice import IPCDevice

from support.children import exec_on_another_module, run_python

CJK = re.compile(u"[\u4e00-\u9fff]")
NetcamProxy = proxy_module.NetcamProxy

PUBLIC = ["initDev", "destroyDev", "reqLogin", "reqConnectDev", "reqMotorStatus", "reqMotorMoveTo",
          "reqMotorMoveBy", "reqMotorMoveZoom", "reqMotorMoveZoomTo", "reqGetVideoPort"]

PARAMS = {
    "initDev": (["ip", "port"], ["pcAddress", "iHttpPort"]),
    "destroyDev": (["dev"], ["dev"]),
    "reqLogin": (["dev", "user", "pwd", "callback"], ["dev", "pcUser", "pcPwd", "callback"]),
    "reqConnectDev": (["dev", "callback"], None),
    "reqMotorStatus": (["dev", "callback", "iChannelID"], None),
    "reqMotorMoveTo": (["dev", "callback", "iXCoord", "iYCoord", "iChannelID"], None),
    "reqMotorMoveBy": (["dev", "callback", "iXCoord", "iYCoord", "iChannelID"], None),
    "reqMotorMoveZoom": (["dev", "callback", "iDirection", "iChannelID"], None),
    "reqMotorMoveZoomTo": (["dev", "callback", "fMultiple", "iChannelID"], None),
    "reqGetVideoPort": (["dev", "callback"], None),
}


class StandIn(object):
    """Replaces QZOpenNative in the proxy module and logs every call."""

    def __init__(self, results=None):
        self.log = []
        self.results = results or {}

    def __getattr__(self, name):
        if not name.startswith("SDK"):
            raise AttributeError(name)
        self.log.append(("lookup", name))

        def method(*args, **kwargs):
            assert not kwargs, "the proxy passes arguments by position"
            self.log.append((name, args))
            result = self.results.get(name, 0)
            if isinstance(result, BaseException):
                raise result
            return result
        return method

    def calls(self):
        return [entry for entry in self.log if entry[0] != "lookup"]


@pytest.fixture
def stand_in(monkeypatch):
    fake = StandIn({"SDKCreateDevice": 4242})
    monkeypatch.setattr(proxy_module, "QZOpenNative", fake)
    return fake


class Dev(object):
    def __init__(self, handle, log=None):
        self._handle, self._log = handle, log

    def handle(self):
        if self._log is not None:
            self._log.append("handle")
        return self._handle


def test_module_and_class(mod):
    assert list(vars(proxy_module))[-4:] == ["IPCDevice", "SDKReqCallback", "QZOpenNative", "NetcamProxy"]
    assert proxy_module.IPCDevice is IPCDevice and proxy_module.QZOpenNative is mod.QZOpenNative
    assert proxy_module.SDKReqCallback is mod.SDKReqCallback and proxy_module.__doc__ is None
    assert sys.modules["sdk.NetcamProxy"] is proxy_module
    assert type(NetcamProxy) is type and NetcamProxy.__bases__ == (object,)
    assert (NetcamProxy.__module__, NetcamProxy.__qualname__) == ("sdk.NetcamProxy", "NetcamProxy")
    assert CJK.search(NetcamProxy.__doc__)
    functions = [n for n in vars(NetcamProxy) if callable(vars(NetcamProxy)[n])]
    assert functions == ["__init__"] + PUBLIC + ["_NetcamProxy__%sNative" % n for n in PUBLIC]


@pytest.mark.parametrize("name", PUBLIC)
def test_function_shapes(mod, name):
    public, native = PARAMS[name]
    native = (native or public) + ["pDevCtxHandle"]
    for key, params, documented in ((name, public, True), ("_NetcamProxy__%sNative" % name, native, False)):
        fn = vars(NetcamProxy)[key]
        short = key.replace("_NetcamProxy", "")
        assert (fn.__name__, fn.__qualname__, fn.__module__) == (short, "NetcamProxy." + short, "sdk.NetcamProxy")
        sig = inspect.signature(fn)
        assert list(sig.parameters) == ["self"] + params
        assert all(p.default is inspect.Parameter.empty for p in sig.parameters.values())
        assert bool(fn.__doc__ and CJK.search(fn.__doc__)) == documented
        expected = {}
        for p in params:
            expected[p] = {"dev": IPCDevice, "callback": mod.SDKReqCallback}.get(
                p, "unicode" if p in ("ip", "user", "pwd", "pcAddress", "pcUser", "pcPwd") else "int")
        if name != "destroyDev":
            expected["return"] = "int"
        assert fn.__annotations__ == expected
        assert list(inspect.signature(getattr(NetcamProxy(), key)).parameters) == params


def test_construction():
    assert vars(NetcamProxy()) == {"_NetcamProxy__mNativeDevCtxHandle": 0}
    assert NetcamProxy.__init__.__annotations__ == {} and CJK.search(NetcamProxy.__init__.__doc__)
    with pytest.raises(TypeError, match=re.escape("__init__() takes exactly one argument (2 given)")):
        NetcamProxy(1)
    with pytest.raises(TypeError, match="no keyword arguments"):
        NetcamProxy(x=1)


@pytest.mark.parametrize("status, expected, deleted", [(0, 4242, False), (7, 4242, False), (-1, 0, True)])
def test_init_dev_results(stand_in, status, expected, deleted):
    stand_in.results["SDKInitDevice"] = status
    assert NetcamProxy().initDev("10.0.0.1", 80) == expected
    calls = stand_in.calls()
    assert calls[:2] == [("SDKCreateDevice", ()), ("SDKInitDevice", (4242, "10.0.0.1", 80))]
    assert calls[2:] == ([("SDKDeleteDevice", (4242,))] if deleted else [])


def test_init_dev_deletes_the_device_when_initialising_raises(stand_in):
    stand_in.results["SDKInitDevice"] = ValueError("refused")
    with pytest.raises(ValueError, match="refused"):
        NetcamProxy().initDev(None, "80")
    assert stand_in.calls()[-1] == ("SDKDeleteDevice", (4242,))
    stand_in.results["SDKCreateDevice"] = None
    stand_in.results["SDKInitDevice"] = -3
    assert NetcamProxy().initDev("10.0.0.1", 80) == 0
    assert stand_in.calls()[-1][0] == "SDKInitDevice"


def test_init_dev_checks_only_the_address(stand_in):
    with pytest.raises(TypeError, match=re.escape("Argument 'ip' has incorrect type (expected str, got bytes)")):
        NetcamProxy().initDev(b"10.0.0.1", 80)
    with pytest.raises(TypeError, match=re.escape("Argument 'pcAddress' has incorrect type")):
        NetcamProxy()._NetcamProxy__initDevNative(b"10.0.0.1", 80, 0)
    assert stand_in.log == []
    NetcamProxy().initDev("10.0.0.1", "not a port")
    assert stand_in.calls()[1] == ("SDKInitDevice", (4242, "10.0.0.1", "not a port"))


@pytest.mark.parametrize("kwargs, args, given", [({"port": 1}, (), 1), ({}, ("10.0.0.1",), 2)])
def test_init_dev_binding(stand_in, kwargs, args, given):
    with pytest.raises(TypeError) as err:
        NetcamProxy().initDev(*args, **kwargs)
    assert str(err.value) == "initDev() takes exactly 3 positional arguments (%d given)" % given


def test_destroy_dev_swallows_ordinary_exceptions(stand_in):
    p = NetcamProxy()
    assert p.destroyDev(object()) is None
    assert stand_in.calls() == []

    class Failing(object):
        def handle(self):
            raise ValueError("no handle")
    assert p.destroyDev(Failing()) is None
    del p._NetcamProxy__mNativeDevCtxHandle
    assert p.destroyDev(Dev(1)) is None
    p._NetcamProxy__mNativeDevCtxHandle = 5
    dev = Dev(9)
    p.destroyDev(dev)
    p.destroyDev(dev)
    assert stand_in.calls() == [("SDKDeleteDevice", (9,))] * 2
    with pytest.raises(TypeError, match=re.escape("destroyDev() takes exactly 2 positional arguments (1 given)")):
        p.destroyDev()

    class Interrupting(object):
        def handle(self):
            raise KeyboardInterrupt
    with pytest.raises(KeyboardInterrupt):
        p.destroyDev(Interrupting())
    with pytest.raises(ValueError):
        p._NetcamProxy__destroyDevNative(Failing(), 0)


def test_destroy_dev_keeps_the_exception_being_handled(stand_in):
    try:
        raise LookupError("outer")
    except LookupError:
        NetcamProxy().destroyDev(object())
        assert sys.exc_info()[0] is LookupError


CB = object()
REQUEST_CASES = [
    # public call arguments after dev, expected QZOpenNative call
    ("reqLogin", ("admin", "secret", CB), ("SDKReqLogin", (CB, "admin", "secret"))),
    ("reqConnectDev", (CB,), ("SDKReqConnectDev", (CB,))),
    ("reqMotorStatus", (CB, 2), ("SDKReqMotorStatus", (CB, 2))),
    ("reqMotorMoveTo", (CB, 10, 20, -1), ("SDKReqMotorMoveTo", (CB, 10, 20, -1))),
    ("reqMotorMoveBy", (CB, -5, 6, 0), ("SDKReqMotorMoveBy", (CB, -5, 6, 0))),
    ("reqMotorMoveZoom", (CB, 1, 3), ("SDKReqMotorMoveZoom", (CB, 1, 3))),
    ("reqMotorMoveZoomTo", (CB, 0.5, -1), ("SDKReqMotorMoveZoomTo", (CB, 0.5, -1))),
    ("reqGetVideoPort", (None,), ("SDKReqGetVideoPort", (None,))),
]


@pytest.mark.parametrize("name, args, expected", REQUEST_CASES)
def test_requests_reorder_arguments(stand_in, name, args, expected):
    p = NetcamProxy()
    stand_in.results[expected[0]] = 17
    assert getattr(p, name)(Dev(0xBEEF), *args) == 17
    method, rest = expected
    callback, own = rest[0], rest[1:]
    assert stand_in.calls() == [(method, (0xBEEF, callback, 0) + own)]
    p._NetcamProxy__mNativeDevCtxHandle = 5
    getattr(p, name)(Dev(0xBEEF), *args)
    assert stand_in.calls()[-1] == (method, (0xBEEF, callback, 5) + own)
    assert all(sent is given for sent, given in zip(stand_in.calls()[-1][1][3:], own))


def test_request_failures(stand_in):
    p = NetcamProxy()
    log = []
    with pytest.raises(TypeError, match=re.escape("Argument 'user' has incorrect type (expected str, got int)")):
        p.reqLogin(Dev(1, log), 5, b"x", None)
    with pytest.raises(TypeError, match=re.escape("Argument 'pcPwd' has incorrect type")):
        p._NetcamProxy__reqLoginNative(Dev(1, log), "u", b"x", None, 0)
    assert log == [] and stand_in.log == []
    p.reqLogin(Dev(1), "admin", None, None)
    assert stand_in.calls()[-1] == ("SDKReqLogin", (1, None, 0, "admin", None))
    with pytest.raises(TypeError, match=re.escape("reqMotorStatus() takes exactly 4 positional arguments (3 given)")):
        p.reqMotorStatus(Dev(1), None)
    with pytest.raises(AttributeError):
        p.reqConnectDev(object(), None)
    assert stand_in.log[-1] == ("lookup", "SDKReqConnectDev")


def test_public_methods_look_up_their_counterpart_on_the_instance(stand_in):
    class Mine(NetcamProxy):
        def _NetcamProxy__reqGetVideoPortNative(self, dev, callback, context):
            return ("mine", dev, callback, context)
    assert Mine().reqGetVideoPort(1, 2) == ("mine", 1, 2, 0)


def test_through_the_binding_to_the_sdk(Q, sim, app, restore_slots):
    p = NetcamProxy()
    p._NetcamProxy__mNativeDevCtxHandle = 99
    h = p.initDev("192.168.1.64", 80)
    assert isinstance(h, int) and h != 0
    p.reqLogin(IPCDevice(h), "admin", "pwd", None)
    call = sim.last("SDKReqLogin")
    assert call.ptrs == [h, 0, 99] and call.strs[0].data == b"admin" and call.strs[1].matches(b"pwd")
    devices = sim.devices()
    assert p.initDev("not an address", 80) == 0
    assert sim.devices() == devices
    p.destroyDev(IPCDevice(h))
    assert sim.devices() == devices - 1


def test_texts_with_an_inner_nul_are_refused(Q, sim, app, restore_slots):
    p = NetcamProxy()
    devices = sim.devices()
    with pytest.raises(ValueError, match="embedded null character"):
        p.initDev("192.168.1.64\0.evil", 80)
    assert sim.devices() == devices and sim.count("SDKInitDevice") == 0
    h = p.initDev("192.168.1.64", 80)
    with pytest.raises(ValueError, match="embedded null character"):
        p.reqLogin(IPCDevice(h), "admin", "pwd\0anything", None)
    assert sim.count("SDKReqLogin") == 0
    p.destroyDev(IPCDevice(h))


def test_importing_the_proxy_starts_the_binding():
    out = run_python("""
        import json, sys
        import orvane.sdk.NetcamProxy as pm
        print(json.dumps(["orvane.sdk.QZOpenNative" in sys.modules, "sdk.QZOpenNative" in sys.modules,
                          sys.modules["sdk.NetcamProxy"] is pm,
                          list(sys.modules).index("orvane.sdk.IPCDevice")
                          < list(sys.modules).index("orvane.sdk.QZOpenNative")]))
    """)
    assert out.returncode == 0, out.stderr
    assert json.loads(out.stdout) == [True, True, True, True]


def test_proxy_initialised_once_and_refuses_a_second_module():
    out = run_python("""
        import importlib.util
        import orvane.sdk.NetcamProxy as pm
        spec = importlib.util.spec_from_file_location("elsewhere.NetcamProxy", pm.__file__)
        other = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(other)
        print(other is pm)
    """)
    assert out.returncode == 0, out.stderr
    assert out.stdout.strip() == "True"
    assert exec_on_another_module("orvane.sdk.NetcamProxy") == (
        "RuntimeError: Module 'NetcamProxy' has already been imported. Re-initialisation is not supported.")


def test_proxy_import_needs_its_names(package_copy):
    (package_copy / "orvane" / "sdk" / "IPCDevice.py").write_text("class Other(object):\n    pass\n")
    out = run_python("""
        try:
            import orvane.sdk.NetcamProxy
        except ImportError as e:
            print(type(e).__name__, e)
    """, env={"PYTHONPATH": str(package_copy)})
    assert out.returncode == 0, out.stderr
    assert out.stdout.strip() == "ImportError cannot import name IPCDevice"
