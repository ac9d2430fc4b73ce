"""Device and motor requests as the binding makes them: signatures, the slot
protocol, what reaches the SDK and the state each failure leaves."""

import ctypes
import inspect

import pytest

from ctypes import c_char_p, c_int, c_void_p

V, I, S = c_void_p, c_int, c_char_p
CB = "alias"

# name, parameters after (pDevHandle, pCallback, pContext), defaults, argtypes
REQUESTS = [
    ("SDKReqLogin", ["pcUser", "pcPwd"], None, [V, V, V, S, S]),
    ("SDKReqConnectDev", [], None, [V, V, V]),
    ("SDKReqGetVideoPort", [], None, [V, V, V]),
    ("SDKReqMotorStatus", ["iChannelID"], (-1,), [V, V, V, I]),
    ("SDKReqMotorMoveBy", ["iXCoord", "iYCoord", "iChannelID"], (-1,), [V, V, V, I, I, I]),
    ("SDKReqMotorMoveTo", ["iXCoord", "iYCoord", "iChannelID"], (-1,), [V, V, V, I, I, I]),
    ("SDKReqMotorMoveStep", ["iDirection", "iChannelID"], (-1,), [V, V, V, I, I]),
    ("SDKReqMotorMoveStop", ["iChannelID"], (-1,), [V, V, V, I]),
    ("SDKReqMotorMoveZoom", ["iDirection", "iChannelID"], (-1,), [V, V, V, I, I]),
    ("SDKReqMotorMoveZoomTo", ["fMultiple", "iChannelID"], (-1,), [V, V, V, I, I]),
    ("SDKReqGetClientID", [], None, [V, V, V]),
]


def test_class_order_of_requests(Q):
    names = [n for n, v in vars(Q).items() if isinstance(v, staticmethod)]
    assert names[5:16] == [r[0] for r in REQUESTS]


@pytest.mark.parametrize("name, own, defaults, argtypes", REQUESTS)
def test_request_signature_and_declarations(mod, Q, fake_lib, restore_slots, name, own, defaults, argtypes):
    fn = getattr(Q, name)
    params = ["pDevHandle", "pCallback", "pContext"] + own
    assert list(inspect.signature(fn).parameters) == params and fn.__defaults__ == defaults
    expected = {p: ("unicode" if p.startswith("pc") else "int") for p in params}
    expected["pCallback"] = mod.SDKReqCallback
    expected["return"] = "int"
    assert fn.__annotations__ == expected
    args = [7, None, 9] + [("u" if p.startswith("pc") else 3) for p in own]
    assert fn(*args) == 0
    assert [(k, v) for _, k, v in fake_lib.log] == [
        ("argtypes", argtypes), ("restype", c_int),
        ("call", tuple(a.encode() if isinstance(a, str) else a for a in args))]


def test_request_without_callback(Q, sim, restore_slots):
    Q._QZOpenNative__SDKReqConnectDevCallback = object()
    assert Q.SDKReqConnectDev(0x77, None, None) < 0
    assert Q._QZOpenNative__SDKReqConnectDevCallback is None
    assert sim.last("SDKReqConnectDev").ptrs == [0x77, 0, 0]


@pytest.mark.parametrize("falsy", [0, False, ""])
def test_false_callbacks(Q, sim, restore_slots, falsy):
    Q.SDKReqMotorStatus(1, falsy, 0)
    assert Q._QZOpenNative__SDKReqMotorStatusCallback is None and sim.last("SDKReqMotorStatus").ptrs[1] == 0


def test_callback_pointer_reaches_the_sdk(mod, Q, sim, restore_slots):
    Q.SDKReqGetVideoPort(5, lambda *a: None, 123)
    slot = Q._QZOpenNative__SDKReqGetVideoPortCallback
    assert isinstance(slot, mod._SDKReqCallback)
    assert sim.last("SDKReqGetVideoPort").ptrs == [5, ctypes.cast(slot, c_void_p).value, 123]


def test_login_texts(Q, sim, restore_slots):
    Q.SDKReqLogin(1, None, 0, u"admin\u00e9", u"pa\u00df\u6587")
    call = sim.last("SDKReqLogin")
    user, pwd = call.strs
    assert user.data == u"admin\u00e9".encode("utf-8")
    assert pwd.hashed and pwd.data is None and pwd.matches(u"pa\u00df\u6587".encode("utf-8"))
    Q.SDKReqLogin(1, None, 0, "", "")
    user, pwd = sim.last("SDKReqLogin").strs
    assert user.present and user.length == 0 and pwd.present and pwd.matches(b"") and not pwd.matches(b"x")


def test_login_refuses_non_text_before_the_slot(Q, sim, restore_slots):
    marker = Q._QZOpenNative__SDKReqLoginCallback = object()
    with pytest.raises(TypeError, match="Argument 'pcUser'"):
        Q.SDKReqLogin(1, lambda *a: None, 0, 5, b"pwd")
    assert Q._QZOpenNative__SDKReqLoginCallback is marker and sim.count("SDKReqLogin") == 0


def test_login_none_password_fails_after_declaring(Q, fake_lib, restore_slots):
    with pytest.raises(AttributeError, match="'NoneType' object has no attribute 'encode'"):
        Q.SDKReqLogin(1, lambda *a: None, 0, "admin", None)
    assert Q._QZOpenNative__SDKReqLoginCallback is not None
    assert [k for _, k, _ in fake_lib.log] == ["argtypes", "restype"]


def test_two_logins_share_one_slot(Q, sim, restore_slots):
    Q.SDKReqLogin(1, lambda *a: None, 0, "a", "b")
    first = Q._QZOpenNative__SDKReqLoginCallback
    Q.SDKReqLogin(2, lambda *a: None, 0, "a", "b")
    assert Q._QZOpenNative__SDKReqLoginCallback is not first


def test_motor_channels_and_values_pass_unchanged(Q, sim, restore_slots):
    Q.SDKReqMotorStatus(3, None, None)
    assert sim.last("SDKReqMotorStatus").ints == [-1]
    Q.SDKReqMotorMoveStop(3, lambda *a: None, 0, 2)
    assert sim.last("SDKReqMotorMoveStop").ints == [2]
    Q.SDKReqMotorMoveStop(3, None, 0, iChannelID=4)
    assert sim.last("SDKReqMotorMoveStop").ints == [4]
    for direction in (360, -1):
        Q.SDKReqMotorMoveStep(3, None, 0, direction)
        assert sim.last("SDKReqMotorMoveStep").ints == [direction, -1]
    Q.SDKReqMotorMoveTo(3, None, 0, 2 ** 32 + 7, -5, 1)
    assert sim.last("SDKReqMotorMoveTo").ints == [7, -5, 1]


def test_zoom_ratio_must_be_whole(Q, sim, restore_slots):
    with pytest.raises(ctypes.ArgumentError, match="argument 4"):
        Q.SDKReqMotorMoveZoomTo(3, lambda *a: None, 0, 0.5)
    assert Q._QZOpenNative__SDKReqMotorMoveZoomToCallback is not None
    assert sim.count("SDKReqMotorMoveZoomTo") == 0
    for ratio in (0, 1):
        Q.SDKReqMotorMoveZoomTo(3, None, 0, ratio)
        assert sim.last("SDKReqMotorMoveZoomTo").ints == [ratio, -1]


def test_slots_are_per_operation(Q, fake_lib, restore_slots):
    Q.SDKReqMotorMoveTo(1, lambda *a: None, 0, 1, 2)
    move_to = Q._QZOpenNative__SDKReqMotorMoveToCallback
    Q.SDKReqMotorMoveBy(1, lambda *a: None, 0, 1, 2)
    assert Q._QZOpenNative__SDKReqMotorMoveToCallback is move_to
    assert Q._QZOpenNative__SDKReqMotorMoveByCallback is not None
    Q.SDKReqMotorMoveTo(1, lambda *a: None, 0, 1, 2)
    assert Q._QZOpenNative__SDKReqMotorMoveToCallback is not move_to


def test_negative_immediate_results(Q, sim, restore_slots):
    for name, args in [("SDKReqConnectDev", (1, None, 0)), ("SDKReqMotorMoveZoom", (1, None, 0, 1)),
                       ("SDKReqGetClientID", (1, None, 0))]:
        sim.set_next_result(name, -1)
        assert getattr(Q, name)(*args) == -1
