"""C++ exceptions stop at the modules' boundary. In the fault-injection build
(QZ_FAULT_INJECTION) each module can be told to fail its next allocation with
std::bad_alloc, and entering any of its slots counts as one: every slot that
CPython or ctypes calls then fails with MemoryError, the process goes on, and
the same call works again at once."""

import ctypes
import importlib.util
import sys

import pytest

import orvane.sdk.NetcamProxy as proxy_module

from support.callbacks import catch_callback_errors
from support.children import run_python
from support.paths import STAGE

pytestmark = pytest.mark.skipif(
    not hasattr(ctypes.PyDLL(proxy_module.__file__), "qz_fault_fail_after"),
    reason="a build without QZ_FAULT_INJECTION")


def fail_next_allocation(module):
    """Makes the next allocation of the extension `module` fail (once);
    returns what disarms it again."""
    fail_after = ctypes.PyDLL(module.__file__).qz_fault_fail_after
    fail_after.argtypes = [ctypes.c_longlong]
    fail_after.restype = None
    fail_after(1)
    return lambda: fail_after(0)


FUNCTION_GETTERS = ["__name__", "__qualname__", "__module__", "__doc__", "__globals__", "__closure__",
                    "__code__", "__defaults__", "__kwdefaults__", "__annotations__"]
FUNCTION_SETTERS = ["__name__", "__qualname__", "__module__", "__doc__", "__defaults__", "__kwdefaults__",
                    "__annotations__"]


def function_slots(call, instance, method):
    """The slots of the function type, reached through `method` of `instance`."""
    fn = getattr(type(instance), method)
    slots = [("tp_call", call),
             ("tp_repr", lambda: repr(fn)),
             ("tp_descr_get", lambda: getattr(instance, method)),
             ("__reduce__", lambda: fn.__reduce__())]
    slots += [("get " + name, lambda name=name: getattr(fn, name)) for name in FUNCTION_GETTERS]
    slots += [("set " + name, lambda name=name, value=getattr(fn, name): setattr(fn, name, value))
              for name in FUNCTION_SETTERS]
    return slots


def module_slots(module):
    return [("module create", lambda: importlib.util.module_from_spec(module.__spec__)),
            ("module exec", lambda: module.__spec__.loader.exec_module(module))]


def test_every_slot_turns_bad_alloc_into_memory_error(mod, Q, fake_lib):
    binding_slots = function_slots(Q.SDKCreateDevice, mod.SDKIPCReqResponse(), "__init__") + module_slots(mod)
    proxy = proxy_module.NetcamProxy()
    proxy_slots = function_slots(proxy_module.NetcamProxy, proxy, "initDev") + module_slots(proxy_module)
    table = [(mod, name, action) for name, action in binding_slots]
    table += [(proxy_module, name, action) for name, action in proxy_slots]
    for module, name, action in table:
        disarm = fail_next_allocation(module)
        try:
            with pytest.raises(MemoryError, match="^$"):
                action()
                pytest.fail("no MemoryError from " + name)
        finally:
            disarm()
        action()
    assert [k for _, k, _ in fake_lib.log] == ["restype", "call"]  # SDKCreateDevice, once


def test_forwarder_called_by_ctypes(mod, Q, fake_lib, monkeypatch):
    """A forwarder that fails is reported like a callback that raises, and
    the player's next event goes through."""
    reports, seen = catch_callback_errors(monkeypatch), []
    context = mod.SDKPlayerCallbackContext()
    context.PlayStartCallback = seen.append
    fake_lib._result = 0x5150
    assert Q.SDKCreatePlayer(context) == 0x5150
    try:
        start = Q._QZOpenNative__SDKPlayerCallbackContextCallbackDic[0x5150].PlayStartCallback
        disarm = fail_next_allocation(mod)
        try:
            start(0x5150)
        finally:
            disarm()
        assert [r.exc_type for r in reports] == [MemoryError] and seen == []
        if sys.version_info >= (3, 13):  # the report names the forwarder by its repr
            assert reports[0].message.endswith(" %r" % (seen.append,))
        elif sys.version_info >= (3, 8):  # the forwarder itself is at hand: so is its repr slot
            forwarder = reports[0].object
            assert repr(forwarder) == repr(seen.append)
            disarm = fail_next_allocation(mod)
            try:
                with pytest.raises(MemoryError):
                    repr(forwarder)
            finally:
                disarm()
        start(0x5150)
        assert seen == [0x5150] and len(reports) == 1
    finally:
        Q.SDKDeletePlayer(0x5150)


def test_failed_start_up_starts_over():
    """An allocation failing in a module's create or exec slot fails the
    import with MemoryError and keeps nothing; the next import succeeds."""
    out = run_python("""
        import ctypes, importlib.machinery, os, sys
        sdk = os.path.join(%r, "orvane", "sdk")
        suffix = importlib.machinery.EXTENSION_SUFFIXES[0]
        arms = {}
        for name in ("QZOpenNative", "NetcamProxy"):
            fail_after = ctypes.PyDLL(os.path.join(sdk, name + suffix)).qz_fault_fail_after
            fail_after.argtypes = [ctypes.c_longlong]
            arms[name] = fail_after
        for name, nth in (("QZOpenNative", 2), ("QZOpenNative", 1), ("NetcamProxy", 2), ("NetcamProxy", 1)):
            arms[name](nth)
            try:
                __import__("orvane.sdk." + name)
            except MemoryError:
                print(name, nth, "MemoryError", "sdk." + name in sys.modules)
        import orvane.sdk.NetcamProxy as pm
        from orvane.sdk.IPCDevice import IPCDevice
        proxy = pm.NetcamProxy()
        handle = proxy.initDev("192.168.1.64", 80)
        proxy.destroyDev(IPCDevice(handle))
        print("works", handle != 0, sys.modules["sdk.NetcamProxy"] is pm)
    """ % STAGE)
    assert out.returncode == 0, out.stderr
    assert out.stdout.splitlines() == [
        "QZOpenNative 2 MemoryError False", "QZOpenNative 1 MemoryError False",
        "NetcamProxy 2 MemoryError False", "NetcamProxy 1 MemoryError False", "works True True"]
