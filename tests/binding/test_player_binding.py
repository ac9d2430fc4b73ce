"""The player wrappers as the binding makes them: signatures, declarations,
packing a context into the record of callbacks, the callback dictionary,
and a record that stays alive while one of its own callbacks deletes it."""

import ctypes
import gc
import inspect
import weakref

import pytest

from ctypes import Structure, c_char_p, c_int, c_int64, c_void_p

from support.callbacks import catch_callback_errors
from support.fakes import FakeLib

V, I = c_void_p, c_int

PLAYER_ROWS = [
    # name, parameters, defaults, argtypes, restype (None: not declared)
    ("SDKCreatePlayer", ["ctx"], None, [Structure], c_void_p),
    ("SDKDeletePlayer", ["pPlayerHandle"], None, [V], None),
    ("SDKPlayerStartPreview", ["pPlayerHandle", "pDevHandle", "iChannel", "iQuality", "hWnd"], None,
     [V, V, I, I, V], I),
    ("SDKPlayerStopPreview", ["pPlayerHandle"], None, [V], I),
    ("SDKPlayerStartPlayback", ["pPlayerHandle", "pDevHandle", "iClientID", "iChannel", "iEventType",
                                "llStartTime", "llEndTime", "hWnd"], None, [V, V, I, I, I, I, I, V], I),
    ("SDKPlayerStopPlayback", ["pPlayerHandle"], None, [V], I),
    ("SDKPlayerPause", ["pPlayerHandle"], None, [V], I),
    ("SDKPlayerResume", ["pPlayerHandle"], None, [V], I),
    ("SDKPlayerSeek", ["pPlayerHandle", "lSeekTime"], None, [V, c_int64], I),
    ("SDKPlayerSnapshot", ["pPlayerHandle", "pcFilePath"], None, [V, c_char_p], I),
    ("SDKPlayerStartRecord", ["pPlayerHandle", "pcFilePath"], None, [V, c_char_p], I),
    ("SDKPlayerStopRecord", ["pPlayerHandle"], None, [V], I),
    ("SDKPlayerChangeQuality", ["pPlayerHandle", "iQuality"], (1,), [V, I], I),
    ("SDKPlayerResize", ["pPlayerHandle"], None, [V], I),
]


@pytest.fixture
def players(Q):
    """The callback dictionary, emptied again afterwards."""
    dic = Q._QZOpenNative__SDKPlayerCallbackContextCallbackDic
    saved = dict(dic)
    yield dic
    dic.clear()
    dic.update(saved)


def test_player_methods_close_the_class(Q):
    names = [n for n, v in vars(Q).items() if isinstance(v, staticmethod)]
    assert names[-14:] == [r[0] for r in PLAYER_ROWS] and len(names) == 41


@pytest.mark.parametrize("name, params, defaults, argtypes, restype", PLAYER_ROWS)
def test_player_signatures(mod, Q, name, params, defaults, argtypes, restype):
    fn = getattr(Q, name)
    assert list(inspect.signature(fn).parameters) == params and fn.__defaults__ == defaults
    expected = {p: ("unicode" if p == "pcFilePath" else "int") for p in params}
    if name == "SDKCreatePlayer":
        expected["ctx"] = mod.SDKPlayerCallbackContext
        assert fn.__code__.co_varnames == ("ctx", "ctx_handler", "player_handler")
    if restype is not None:
        expected["return"] = "int"
    assert fn.__annotations__ == expected


@pytest.mark.parametrize("name, params, defaults, argtypes, restype", PLAYER_ROWS[2:])
def test_player_declarations(Q, fake_lib, name, params, defaults, argtypes, restype):
    args = [("x.jpg" if p == "pcFilePath" else 5) for p in params]
    getattr(Q, name)(*args)
    assert [(k, v) for _, k, v in fake_lib.log] == [
        ("argtypes", argtypes), ("restype", restype),
        ("call", tuple(a.encode() if isinstance(a, str) else a for a in args))]


def test_quality_default_and_binding(Q, sim):
    Q.SDKPlayerChangeQuality(9)
    assert sim.last("SDKPlayerChangeQuality").ints == [1]
    Q.SDKPlayerChangeQuality(9, iQuality=0)
    assert sim.last("SDKPlayerChangeQuality").ints == [0]
    with pytest.raises(TypeError, match=r"takes at most 2 positional arguments \(3 given\)"):
        Q.SDKPlayerChangeQuality(1, 2, 3)
    with pytest.raises(TypeError, match=r"takes at least 1 positional argument \(0 given\)"):
        Q.SDKPlayerChangeQuality()
    for name in ("SDKPlayerResize", "SDKPlayerStopRecord", "SDKPlayerPause"):
        with pytest.raises(TypeError, match="takes no keyword arguments"):
            getattr(Q, name)(pPlayerHandle=1)
    with pytest.raises(TypeError, match=r"SDKPlayerPause\(\) takes exactly one argument \(0 given\)"):
        Q.SDKPlayerPause()
    with pytest.raises(TypeError, match=r"takes exactly 5 positional arguments \(4 given\)"):
        Q.SDKPlayerStartPreview(1, 2, 3, 4)


def test_player_values_reach_the_sdk(Q, sim):
    Q.SDKPlayerStartPreview(7, 8, 0, 1, None)
    assert sim.last("SDKPlayerStartPreview").ptrs == [7, 8, 0]
    Q.SDKPlayerStartPlayback(7, 8, 3, 0, 1, 2 ** 31, 2 ** 31 + 5, 0)
    assert sim.last("SDKPlayerStartPlayback").ints == [3, 0, 1, -2 ** 31, -2 ** 31 + 5]
    Q.SDKPlayerSeek(7, 2 ** 31)
    assert sim.last("SDKPlayerSeek").ints == [2 ** 31]
    with pytest.raises(ctypes.ArgumentError, match="argument 2"):
        Q.SDKPlayerSeek(7, 1.5)
    Q.SDKPlayerSnapshot(7, u"/tmp/sn\u00e4p.jpg")
    assert sim.last("SDKPlayerSnapshot").strs[0].data == u"/tmp/sn\u00e4p.jpg".encode("utf-8")


@pytest.mark.parametrize("path, error, message", [
    (b"/tmp/x.jpg", TypeError, "Argument 'pcFilePath' has incorrect type (expected str, got bytes)"),
    (type("P", (str,), {})("/tmp/x.jpg"), TypeError, "Argument 'pcFilePath' has incorrect type (expected str, got P)"),
    (None, AttributeError, "'NoneType' object has no attribute 'encode'"),
])
def test_file_path_checks(Q, sim, path, error, message):
    for name in ("SDKPlayerSnapshot", "SDKPlayerStartRecord"):
        with pytest.raises(error) as err:
            getattr(Q, name)(7, path)
        assert str(err.value) == message and sim.count(name) == 0


def test_create_player_packs_the_context(mod, Q, fake_lib, players):
    fake_lib._result = 1234
    seen = []
    ctx = mod.SDKPlayerCallbackContext()
    ctx.PlayTimeCallback = lambda handle, t: seen.append(("time", handle, t))
    ctx.SnapshotCallback = lambda handle, code, path: seen.append(("snap", handle, code, path))
    assert Q.SDKCreatePlayer(ctx) == 1234
    (_, _, argtypes), (_, _, restype), (_, _, (record,)) = fake_lib.log
    assert argtypes == [Structure] and restype == c_void_p
    assert type(record) is mod._SDKPlayerCallbackContext and players[1234] is record
    ctx.PlayTimeCallback = lambda *a: seen.append("replaced")
    record.PlayTimeCallback(1234, 42)
    record.SnapshotCallback(1234, 0, b"/tmp/a.jpg")
    record.SnapshotCallback(1234, -1, None)
    record.PlayStartCallback(1234)  # a default: nothing happens
    assert seen == [("time", 1234, 42), ("snap", 1234, 0, b"/tmp/a.jpg"), ("snap", 1234, -1, None)]


def test_two_players_from_one_context(mod, Q, monkeypatch, players):
    lib = FakeLib()
    monkeypatch.setattr(Q, "_QZOpenNative__lib", lib)
    ctx = mod.SDKPlayerCallbackContext()
    lib._result = 11
    Q.SDKCreatePlayer(ctx)
    lib._result = 12
    Q.SDKCreatePlayer(ctx)
    assert set(players) == {11, 12} and players[11] is not players[12]


def test_create_player_refusals(mod, Q, fake_lib, players):
    class Partial(object):
        PlayStartCallback = staticmethod(lambda h: None)
    with pytest.raises(AttributeError):
        Q.SDKCreatePlayer(Partial())
    ctx = mod.SDKPlayerCallbackContext()
    ctx.PlayStopCallback = "not callable"
    with pytest.raises(TypeError):
        Q.SDKCreatePlayer(ctx)
    assert fake_lib.log == [] and players == {}
    for result in (None, 0, -5):
        fake_lib._result = result
        assert Q.SDKCreatePlayer(mod.SDKPlayerCallbackContext()) == result
    assert players == {}


def test_integer_fields_are_addresses(mod, Q, fake_lib, players):
    fake_lib._result = 5
    ctx = mod.SDKPlayerCallbackContext()
    ctx.PlayStartCallback = 0
    Q.SDKCreatePlayer(ctx)
    assert not players[5].PlayStartCallback


def test_player_without_callbacks_gets_an_empty_record(mod, Q, fake_lib, players):
    fake_lib._result = 99
    assert Q.SDKCreatePlayer(None) == 99
    (record,) = fake_lib.log[-1][2]
    assert type(record) is mod._SDKPlayerCallbackContext
    assert all(not getattr(record, f) for f, _ in record._fields_)
    assert players == {}


def test_player_without_callbacks_on_the_sdk(Q, sim):
    handle = Q.SDKCreatePlayer(None)
    assert sim.last("SDKCreatePlayer").ptrs == [0] * 10
    if handle:
        Q.SDKDeletePlayer(handle)


def test_delete_player_dictionary(mod, Q, fake_lib, players):
    fake_lib._result = 31
    Q.SDKCreatePlayer(mod.SDKPlayerCallbackContext())
    assert 31 in players
    assert Q.SDKDeletePlayer(31) is None and 31 not in players
    assert Q.SDKDeletePlayer(31) is None
    assert [v for _, k, v in fake_lib.log if k == "call"][-2:] == [(31,), (31,)]
    assert [k for n, k, _ in fake_lib.log if n == "SDKDeletePlayer"][:2] == ["argtypes", "call"]


def test_failed_delete_keeps_the_entry(mod, Q, sim, players):
    record = mod._SDKPlayerCallbackContext()
    players[1.5] = record
    with pytest.raises(ctypes.ArgumentError):
        Q.SDKDeletePlayer(1.5)
    assert players[1.5] is record


def test_deleting_a_player_inside_its_own_callback(mod, Q, fake_lib, players):
    fake_lib._result = 77
    states = []

    def on_start(handle):
        record_ref = weakref.ref(players[handle])
        Q.SDKDeletePlayer(handle)
        gc.collect()
        states.append((handle in players, record_ref() is not None))
        states.append(record_ref)

    ctx = mod.SDKPlayerCallbackContext()
    ctx.PlayStartCallback = on_start
    Q.SDKCreatePlayer(ctx)
    fake_lib.log.clear()  # it held the record the SDK was given
    # called as the SDK calls it: through the bare address
    address = ctypes.cast(players[77].PlayStartCallback, c_void_p).value
    start = mod._SDKPlayerPlayStartCallback(address)
    start(77)
    del start
    (gone, alive), record_ref = states
    assert (gone, alive) == (False, True)
    Q.SDKDeletePlayer(None)  # a safe point
    gc.collect()
    assert record_ref() is None


def test_raising_player_callback_is_reported_and_later_events_work(mod, Q, fake_lib, players, monkeypatch):
    fake_lib._result = 41
    seen, callback_errors = [], catch_callback_errors(monkeypatch)

    def bad(handle, t):
        seen.append(t)
        raise RuntimeError("in the callback")

    ctx = mod.SDKPlayerCallbackContext()
    ctx.PlayTimeCallback = bad
    Q.SDKCreatePlayer(ctx)
    players[41].PlayTimeCallback(41, 1)
    players[41].PlayTimeCallback(41, 2)
    assert seen == [1, 2]
    assert [(r.comes_from(bad), r.exc_type) for r in callback_errors] == [(True, RuntimeError)] * 2
