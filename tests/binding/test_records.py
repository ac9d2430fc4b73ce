"""Records, callback prototypes, typing aliases, the player context class and
the constants."""

import ctypes
import inspect
import typing

from support.player_events import EVENTS


def test_response_record(mod):
    R = mod.SDKIPCReqResponse
    assert issubclass(R, ctypes.Structure) and ctypes.sizeof(R) == 12 and ctypes.alignment(R) == 4
    assert R._fields_ == [("mReqID", ctypes.c_int), ("mError", ctypes.c_int), ("mRval", ctypes.c_int)]
    assert [getattr(R, f).offset for f in ("mReqID", "mError", "mRval")] == [0, 4, 8]
    assert (R.__module__, R.__qualname__, R.__doc__) == ("sdk.QZOpenNative", "SDKIPCReqResponse", None)
    r = R()
    assert (r.mReqID, r.mError, r.mRval) == (0, 1, 0)
    r.mRval = -5
    assert r.mRval == -5
    assert R.__init__.__qualname__ == "SDKIPCReqResponse.__init__"


def test_prototypes_share_types_by_signature(mod):
    P = {e: getattr(mod, "_SDKPlayer%sCallback" % e) for e in EVENTS}
    assert P["PlayStart"] is P["PlayPaused"] is P["RecordStart"]
    assert P["PlayStop"] is P["PlayTime"] is P["RecordDuration"] is P["ChangeQuality"]
    assert P["Snapshot"] is P["RecordStop"]
    assert len({id(p) for p in P.values()}) == 4
    c = ctypes
    assert mod._SDKReqCallback._argtypes_ == (c.c_void_p, mod.SDKIPCReqResponse, c.c_int, c.c_void_p)
    assert P["ReceiveData"]._argtypes_ == (c.c_void_p, c.c_void_p, c.c_int)
    assert P["Snapshot"]._argtypes_ == (c.c_void_p, c.c_int, c.c_char_p)
    assert all(p._restype_ is None for p in list(P.values()) + [mod._SDKReqCallback])


def test_player_record_layout(mod):
    rec = mod._SDKPlayerCallbackContext
    assert issubclass(rec, ctypes.Structure) and ctypes.sizeof(rec) == 80
    assert [f for f, _ in rec._fields_] == ["%sCallback" % e for e in EVENTS]
    assert [getattr(rec, f).offset for f, _ in rec._fields_] == list(range(0, 80, 8))
    assert all(t is getattr(mod, "_SDKPlayer" + f) for f, t in rec._fields_)
    fresh = rec()
    assert all(not getattr(fresh, f) for f, _ in rec._fields_)


def test_aliases(mod):
    C, R, A = typing.Callable, mod.SDKIPCReqResponse, typing.Any
    expected = {
        "SDKReqCallback": C[[int, R, int, int], None],
        "SDKPlayerPlayStartCallback": C[[int], None],
        "SDKPlayerPlayStopCallback": C[[int, int], None],
        "SDKPlayerSnapshotCallback": C[[int, int, A], None],
        "SDKPlayerRecordStopCallback": C[[int, int, A], None],
        "SDKPlayerReceiveDataCallback": C[[int, A, int], None],
        "SDKPlayerRecordDurationCallback": C[[int, int], None],
    }
    for name, alias in expected.items():
        assert getattr(mod, name) == alias, name


def test_request_callback_receives_the_librarys_values(mod):
    """The prototype builds the record through __init__ and then copies the
    library's bytes over it, so mError 0 is seen as 0, not the default 1."""
    seen = []
    fp = mod._SDKReqCallback(lambda *args: seen.append(args))
    raw = mod.SDKIPCReqResponse()
    raw.mReqID, raw.mError, raw.mRval = 9, 0, 554
    caller = ctypes.CFUNCTYPE(None, ctypes.c_void_p, mod.SDKIPCReqResponse, ctypes.c_int,
                              ctypes.c_void_p)(ctypes.cast(fp, ctypes.c_void_p).value)
    caller(None, raw, 3, 77)
    (dev, resp, kind, ctx), = seen
    assert (dev, kind, ctx) == (None, 3, 77)
    assert isinstance(resp, mod.SDKIPCReqResponse) and (resp.mReqID, resp.mError, resp.mRval) == (9, 0, 554)


def test_player_context_defaults(mod):
    C = mod.SDKPlayerCallbackContext
    assert C.__bases__ == (object,) and C.__doc__ is None
    assert (C.__module__, C.__qualname__) == ("sdk.QZOpenNative", "SDKPlayerCallbackContext")
    assert list(vars(C))[1:12] == ["__init__"] + ["_SDKPlayerCallbackContext__%sCallback" % e for e in EVENTS]
    ctx = C()
    assert list(vars(ctx)) == ["%sCallback" % e for e in EVENTS]
    params = {
        "PlayStart": ["playHandler"], "PlayStop": ["pPlayer", "iErrorCode"], "PlayPaused": ["playHandler"],
        "PlayTime": ["playHandler", "lPlayTime"], "Snapshot": ["playHandler", "iErrorCode", "pcFilePath"],
        "RecordStart": ["playHandler"], "RecordStop": ["playHandler", "iErrorCode", "pcFilePath"],
        "RecordDuration": ["playHandler", "llRecordTime"], "ChangeQuality": ["playHandler", "iQuality"],
        "ReceiveData": ["playHandler", "pucData", "iDataLength"],
    }
    for e in EVENTS:
        default = getattr(C, "_SDKPlayerCallbackContext__%sCallback" % e)
        assert getattr(ctx, e + "Callback") is default
        assert isinstance(vars(C)["_SDKPlayerCallbackContext__%sCallback" % e], staticmethod)
        assert default.__qualname__ == "SDKPlayerCallbackContext.__%sCallback" % e and default.__doc__ is None
        assert list(inspect.signature(default).parameters) == params[e]
        assert default.__annotations__ == {p: (typing.Any if p in ("pcFilePath", "pucData") else "int")
                                           for p in params[e]}
        assert default(*range(len(params[e]))) is None
    assert C._SDKPlayerCallbackContext__PlayStopCallback(pPlayer=1, iErrorCode=2) is None


def test_player_context_reads_its_class_at_call_time(mod, monkeypatch):
    real = mod.SDKPlayerCallbackContext
    other = type("Other", (), {"_SDKPlayerCallbackContext__%sCallback" % e: e for e in EVENTS})
    monkeypatch.setattr(mod, "SDKPlayerCallbackContext", other)
    ctx = real()
    assert [getattr(ctx, e + "Callback") for e in EVENTS] == EVENTS


def test_constants(Q):
    names = [n for n in vars(Q) if n.startswith(("IPC_", "QZPLAYER_"))]
    assert len(names) == 100 and all(type(getattr(Q, n)) is int for n in names)
    assert Q.QZPLAYER_PLAY_DEIVCE_EXCEPTION == 28 and not hasattr(Q, "QZPLAYER_PLAY_DEVICE_EXCEPTION")
    assert Q.QZPLAYER_DISPLAY_MOUSE_MIDDLEBUTTON == 4
    assert (Q.IPC_EC_INSUFFICIENT_SPACE, Q.QZPLAYER_PLAY_ERROR) == (-14, 30)
    assert [getattr(Q, n) for n in names if n.startswith("QZPLAYER_PLAY_") and "QUALITY" not in n] == list(range(31))
    assert names[:2] == ["IPC_EC_OK", "IPC_EC_GENERAL"] and names[-1] == "IPC_DEV_LIST_TYPE_ALL"
    assert names[15:19] == ["QZPLAYER_PLAY_SUPPORT_QUALITY_NUM", "QZPLAYER_PLAY_QUALITY_NONE",
                            "QZPLAYER_PLAY_QUALITY_VGA", "QZPLAYER_PLAY_QUALITY_HD"]
