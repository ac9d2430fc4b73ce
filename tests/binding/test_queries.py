"""Device attribute and capability queries: signatures, declarations, what
reaches the SDK and what comes back."""

import ctypes
import inspect

import pytest

from ctypes import c_int, c_void_p

GETTERS = {"SDKDevGetVideoPort": c_int, "SDKDevGetType": c_int, "SDKDevGetAlias": c_void_p,
           "SDKDevGetModel": c_void_p, "SDKDevGetSoftwareVersion": c_void_p, "SDKDevGetHardwareVersion": c_void_p}
TESTS = ["SDKDevIsSupportMotor", "SDKDevIsSupportPTZ", "SDKDevIsSupportCalibrate", "SDKDevIsSupportLensMask",
         "SDKDevIsSupportManualAlarm"]


def test_order_in_the_class(Q):
    names = [n for n, v in vars(Q).items() if isinstance(v, staticmethod)]
    start = names.index("SDKReqGetClientID") + 1
    assert names[start:start + 11] == list(GETTERS) + TESTS


@pytest.mark.parametrize("name, restype", list(GETTERS.items()))
def test_getters(Q, fake_lib, name, restype):
    fn = getattr(Q, name)
    assert list(inspect.signature(fn).parameters) == ["pDevHandle"] and fn.__defaults__ is None
    assert fn.__annotations__ == {"pDevHandle": "int", "return": "int"}
    fn(5)
    assert [(k, v) for _, k, v in fake_lib.log] == [("argtypes", [c_void_p]), ("restype", restype), ("call", (5,))]
    with pytest.raises(TypeError, match="takes no keyword arguments"):
        fn(pDevHandle=5)


@pytest.mark.parametrize("name", TESTS)
def test_capability_tests(Q, fake_lib, name):
    fn = getattr(Q, name)
    assert list(inspect.signature(fn).parameters) == ["pDevHandle", "iListType", "iChannel"]
    assert fn.__defaults__ == (1, -1)
    assert fn.__annotations__ == {"pDevHandle": "int", "iListType": "int", "iChannel": "int", "return": "int"}
    fn(5)
    fn(5, iChannel=0)
    calls = [v for _, k, v in fake_lib.log if k == "call"]
    assert calls == [(5, 1, -1), (5, 1, 0)]
    assert [v for _, k, v in fake_lib.log if k == "argtypes"][0] == [c_void_p, c_int, c_int]
    with pytest.raises(TypeError, match=r"takes at most 3 positional arguments \(4 given\)"):
        fn(1, 2, 3, 4)
    with pytest.raises(TypeError, match=r"takes at least 1 positional argument \(0 given\)"):
        fn()


def test_results_are_returned_as_the_sdk_gives_them(Q, sim):
    sim.set_next_result("SDKDevIsSupportPTZ", 7)
    assert Q.SDKDevIsSupportPTZ(1) == 7
    sim.set_next_result("SDKDevGetAlias", 0)
    assert Q.SDKDevGetAlias(1) is None
    text = ctypes.create_string_buffer(b"Front door")
    sim.set_next_result("SDKDevGetModel", ctypes.addressof(text))
    address = Q.SDKDevGetModel(1)
    assert isinstance(address, int) and ctypes.string_at(address) == b"Front door"
    assert Q.SDKDevGetType(0xDEAD) < 0 and Q.SDKDevGetAlias(0xDEAD) is None
    with pytest.raises(ctypes.ArgumentError, match="argument 1"):
        Q.SDKDevGetVideoPort(1.5)
