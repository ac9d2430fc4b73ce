"""App context and device lifecycle: what the SDK receives, what comes back,
and the state each failure leaves."""

import ctypes
import threading

import pytest

from ctypes import c_int, c_void_p, c_char_p

from support.fakes import FakeLib

REQ_APP_START, REQ_APP_STOP = 1, 2


def test_start_and_stop_defaults_reach_the_sdk(Q, sim, restore_slots):
    assert Q.SDKAppReqStart() > 0
    assert Q._QZOpenNative__SDKAppReqStartCallback is None
    start = sim.last("SDKAppReqStart")
    assert start.ptrs == [0, 0] and start.ints == [1]
    assert Q.SDKAppReqStop() > 0
    stop = sim.last("SDKAppReqStop")
    assert stop.ptrs == [0, 0] and stop.ints == [0]
    assert sim.wait_idle()


@pytest.mark.parametrize("falsy", [None, 0, False, ""])
def test_false_callback_means_none(Q, sim, app, restore_slots, falsy):
    Q._QZOpenNative__SDKAppReqStartCallback = object()
    assert Q.SDKAppReqStart(falsy, 0, 1) > 0
    assert Q._QZOpenNative__SDKAppReqStartCallback is None
    assert sim.last("SDKAppReqStart").ptrs[0] == 0


def test_sync_start_answers_before_returning(mod, Q, sim, restore_slots):
    seen = []
    rid = Q.SDKAppReqStart(lambda *a: seen.append(a), 1234, 1)
    try:
        slot = Q._QZOpenNative__SDKAppReqStartCallback
        assert isinstance(slot, mod._SDKReqCallback)
        assert sim.last("SDKAppReqStart").ptrs == [ctypes.cast(slot, c_void_p).value, 1234]
        (dev, resp, kind, ctx), = seen
        assert (dev, kind, ctx) == (None, REQ_APP_START, 1234)
        assert isinstance(resp, mod.SDKIPCReqResponse) and (resp.mReqID, resp.mError) == (rid, 0)
    finally:
        Q.SDKAppReqStop(None, 0, 1)


def test_async_stop_answers_from_another_thread(Q, sim, restore_slots):
    assert Q.SDKAppReqStart() > 0
    done = threading.Event()
    seen = []

    def callback(dev, resp, kind, ctx):
        seen.append((threading.current_thread() is threading.main_thread(), resp.mReqID, resp.mError, kind))
        done.set()

    rid = Q.SDKAppReqStop(callback)
    assert rid > 0 and done.wait(10)
    assert seen == [(False, rid, 0, REQ_APP_STOP)]


def test_new_callback_replaces_the_slot(Q, fake_lib, restore_slots):
    first, second = (lambda *a: None), (lambda *a: None)
    Q.SDKAppReqStart(first)
    one = Q._QZOpenNative__SDKAppReqStartCallback
    Q.SDKAppReqStart(second)
    two = Q._QZOpenNative__SDKAppReqStartCallback
    assert one is not two and fake_lib.log[-1][2][0] is two
    Q.SDKAppReqStart(None)
    assert Q._QZOpenNative__SDKAppReqStartCallback is None and fake_lib.log[-1][2][0] is None


def test_integer_callback_is_taken_as_an_address(mod, Q, fake_lib, restore_slots):
    Q.SDKAppReqStop(0x1234)
    slot = Q._QZOpenNative__SDKAppReqStopCallback
    assert isinstance(slot, mod._SDKReqCallback) and ctypes.cast(slot, c_void_p).value == 0x1234


def test_unusable_callback_leaves_the_slot(Q, fake_lib, restore_slots):
    marker = Q._QZOpenNative__SDKAppReqStartCallback = object()
    with pytest.raises(TypeError):
        Q.SDKAppReqStart("not callable")

    class Falsehood(object):
        def __bool__(self):
            raise ValueError("no truth")

    with pytest.raises(ValueError):
        Q.SDKAppReqStart(Falsehood())
    assert Q._QZOpenNative__SDKAppReqStartCallback is marker and fake_lib.log == []


@pytest.mark.parametrize("name, args, expected", [
    ("SDKAppReqStart", (None, 5, 1), [("argtypes", [c_void_p, c_void_p, c_int]), ("restype", c_int),
                                      ("call", (None, 5, 1))]),
    ("SDKAppReqStop", (None, 0, 0), [("argtypes", [c_void_p, c_void_p, c_int]), ("restype", c_int),
                                     ("call", (None, 0, 0))]),
    ("SDKCreateDevice", (), [("restype", c_void_p), ("call", ())]),
    ("SDKDeleteDevice", (7,), [("argtypes", [c_void_p]), ("call", (7,))]),
    ("SDKInitDevice", (7, "a", 80), [("argtypes", [c_void_p, c_char_p, c_int]), ("restype", c_int),
                                     ("call", (7, b"a", 80))]),
])
def test_declares_then_calls_every_time(Q, fake_lib, restore_slots, name, args, expected):
    fn = getattr(Q, name)
    fn(*args)
    fn(*args)
    first, second = fake_lib.log[:len(expected)], fake_lib.log[len(expected):]
    assert [(k, v) for _, k, v in first] == expected and [(k, v) for _, k, v in second] == expected
    assert all(n == name for n, _, _ in fake_lib.log)
    lists = [v for _, k, v in fake_lib.log if k == "argtypes"]
    assert all(a is not b for a, b in zip(lists, lists[1:]))


def test_results_come_back_unchanged(Q, fake_lib):
    fake_lib._result = -1
    assert Q.SDKInitDevice(1, "10.0.0.1", 80) == -1
    assert Q.SDKDeleteDevice(1) is None


def test_class_is_read_through_the_module_global(mod, Q, monkeypatch):
    lib = FakeLib(result=42)
    monkeypatch.setattr(mod, "QZOpenNative", type("StandIn", (), {"_QZOpenNative__lib": lib}))
    assert Q.SDKInitDevice(1, "a", 2) == 42
    assert [k for _, k, _ in lib.log] == ["argtypes", "restype", "call"]


def test_none_address_fails_after_declaring(Q, fake_lib):
    with pytest.raises(AttributeError) as err:
        Q.SDKInitDevice(1, None, 80)
    assert str(err.value) == "'NoneType' object has no attribute 'encode'"
    assert [k for _, k, _ in fake_lib.log] == ["argtypes", "restype"]


def test_unencodable_address_fails_after_declaring(Q, fake_lib):
    with pytest.raises(UnicodeEncodeError):
        Q.SDKInitDevice(1, "\udc80", 80)
    assert [k for _, k, _ in fake_lib.log] == ["argtypes", "restype"]


TEXT_CALLS = [
    # wrapper, arguments with the text parameter under test given as "{}"
    ("SDKInitDevice", (1, "{}", 80)),
    ("SDKReqLogin", (1, None, 0, "{}", "pwd")),
    ("SDKReqLogin", (1, None, 0, "admin", "{}")),
    ("SDKPlayerSnapshot", (7, "{}")),
    ("SDKPlayerStartRecord", (7, "{}")),
]


@pytest.mark.parametrize("name, template", TEXT_CALLS)
@pytest.mark.parametrize("text", [u"right\0anything", u"\0", u"\u00e9\0"])
def test_text_with_an_inner_nul_is_refused_when_encoded(Q, fake_lib, restore_slots, name, template, text):
    args = tuple(text if a == "{}" else a for a in template)
    with pytest.raises(ValueError) as err:
        getattr(Q, name)(*args)
    assert str(err.value) == "embedded null character"
    assert [k for _, k, _ in fake_lib.log] == ["argtypes", "restype"]


def test_inner_nul_never_reaches_the_sdk(Q, sim, devices, fleet, restore_slots):
    h = devices(login=False)
    dome = fleet["dome"]
    with pytest.raises(ValueError, match="embedded null character"):
        Q.SDKReqLogin(h, lambda *a: None, 0, dome["user"], dome["password"] + "\0anything")
    with pytest.raises(ValueError, match="embedded null character"):
        Q.SDKInitDevice(h, dome["address"] + "\0.evil", dome["port"])
    assert sim.count("SDKReqLogin") == 0 and sim.count("SDKInitDevice") == 1


def test_missing_export(Q, monkeypatch, restore_slots):
    lib = FakeLib(lacking={"SDKAppReqStart", "SDKInitDevice"})
    monkeypatch.setattr(Q, "_QZOpenNative__lib", lib)
    callback = lambda *a: None
    with pytest.raises(AttributeError):
        Q.SDKAppReqStart(callback)
    assert Q._QZOpenNative__SDKAppReqStartCallback is not None
    with pytest.raises(AttributeError):
        Q.SDKInitDevice(1, "a", 2)
    assert lib.log == []


def test_conversion_errors_name_the_position(Q, sim, restore_slots):
    with pytest.raises(ctypes.ArgumentError, match="argument 2"):
        Q.SDKAppReqStart(lambda *a: None, 1.5)
    assert Q._QZOpenNative__SDKAppReqStartCallback is not None
    with pytest.raises(ctypes.ArgumentError, match="argument 1"):
        Q.SDKInitDevice(1.5, "10.0.0.1", 80)
    with pytest.raises(ctypes.ArgumentError, match="argument 3"):
        Q.SDKInitDevice(1, "10.0.0.1", "80")
    assert sim.count("SDKAppReqStart") == 0 and sim.count("SDKInitDevice") == 0


def test_device_lifecycle_on_the_simulator(Q, sim):
    devices = sim.devices()
    h = Q.SDKCreateDevice()
    assert isinstance(h, int) and sim.devices() == devices + 1
    assert Q.SDKInitDevice(h, "192.168.1.64", 80) == 0
    assert Q.SDKInitDevice(h, "not an address!", 80) < 0
    assert Q.SDKInitDevice(h, "192.168.1.64", 0) < 0
    assert Q.SDKDeleteDevice(h) is None and sim.devices() == devices
    assert sim.last("SDKDeleteDevice").result == 0
    Q.SDKDeleteDevice(h)
    assert sim.last("SDKDeleteDevice").result < 0


def test_handles_and_texts_reach_the_sdk_whole(Q, sim):
    big = 2 ** 40 + 5
    assert Q.SDKInitDevice(big, u"kamera-\u00fc\u6444.local", 8080) < 0
    call = sim.last("SDKInitDevice")
    assert call.ptrs == [big] and call.ints == [8080]
    assert call.strs[0].data == u"kamera-\u00fc\u6444.local".encode("utf-8")
    Q.SDKDeleteDevice(big)
    assert sim.last("SDKDeleteDevice").ptrs == [big]
    assert Q.SDKDeleteDevice(None) is None and sim.last("SDKDeleteDevice").ptrs == [0]


def test_null_device_is_none(Q, sim):
    sim.set_next_result("SDKCreateDevice", 0)
    assert Q.SDKCreateDevice() is None
    sim.set_next_result("SDKCreateDevice", 2 ** 40)
    assert Q.SDKCreateDevice() == 2 ** 40
    sim.set_next_result("SDKInitDevice", -1)
    assert Q.SDKInitDevice(1, "10.0.0.1", 80) == -1


def test_each_step_reads_the_library_afresh(Q, monkeypatch):
    """A library replaced while the argument types are declared is the one
    whose function gets the result type and the call."""
    second = FakeLib(result=2)

    class Swapping(FakeLib):
        def __getattr__(self, name):
            function = FakeLib.__getattr__(self, name)
            original = type(function).__setattr__

            def swap(obj, key, value, _original=original):
                _original(obj, key, value)
                monkeypatch.setattr(Q, "_QZOpenNative__lib", second)
            object.__setattr__(function, "__class__", type("Swap", (type(function),), {"__setattr__": swap}))
            return function

    first = Swapping(result=1)
    monkeypatch.setattr(Q, "_QZOpenNative__lib", first)
    assert Q.SDKInitDevice(1, "a", 2) == 2
    assert [k for _, k, _ in first.log] == ["argtypes"]
    assert [k for _, k, _ in second.log] == ["restype", "call"]
