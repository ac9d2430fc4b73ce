"""The player end to end, against the simulated player: events reach the
right callables with the right values, streams start, pause, seek and end as
the SDK reports them, and players are deleted from their own callbacks and
from other threads while events flow."""

import ctypes
import threading
import time

import pytest

from support.callbacks import answer_of, catch_callback_errors
from support.player_events import size_of

@pytest.fixture
def player(Q, events, sim):
    """Creates players (from `events` unless given another context), deleted afterwards."""
    made = []

    def make(ctx=events.ctx):
        h = Q.SDKCreatePlayer(ctx)
        assert isinstance(h, int) and h > 0
        made.append(h)
        return h
    yield make
    for h in made:
        Q.SDKDeletePlayer(h)


def test_preview_events(Q, sim, devices, events, player):
    dev, h = devices(), player()
    assert Q._QZOpenNative__SDKPlayerCallbackContextCallbackDic[h] is not None
    assert Q.SDKPlayerStartPreview(h, dev, 0, Q.QZPLAYER_PLAY_QUALITY_VGA, None) == 0
    events.wait_for("ReceiveData", 3)
    ((_, _, when),) = events.wait_for("PlayTime")[:1]
    assert events.names()[0] == "PlayStart" and events.of("PlayStart") == [("PlayStart", h)]
    assert abs(when - time.time()) < 30
    assert size_of(events.frames[0][1]) == (640, 480) and all(f[0] == h for f in events.frames)
    assert Q.SDKPlayerStopPreview(h) == 0
    assert events.wait_for("PlayStop") == [("PlayStop", h, Q.QZPLAYER_PLAY_OK)]
    Q.SDKDeletePlayer(h)
    assert h not in Q._QZOpenNative__SDKPlayerCallbackContextCallbackDic


def test_quality_change_resizes_the_frames(Q, devices, events, player):
    dev, h = devices(), player()
    assert Q.SDKPlayerStartPreview(h, dev, 0, Q.QZPLAYER_PLAY_QUALITY_HD, 0) == 0
    events.wait_for("ReceiveData")
    assert size_of(events.frames[0][1]) == (1280, 720)
    assert Q.SDKPlayerChangeQuality(h, Q.QZPLAYER_PLAY_QUALITY_VGA) == 0
    assert events.wait_for("ChangeQuality") == [("ChangeQuality", h, Q.QZPLAYER_PLAY_QUALITY_VGA)]
    changed_at = len(events.frames)
    events.wait(lambda: len(events.frames) > changed_at)
    assert size_of(events.frames[-1][1]) == (640, 480)
    assert Q.SDKPlayerChangeQuality(h, 7) < 0 and Q.SDKPlayerResize(h) == 0


@pytest.mark.parametrize("case, code", [
    ("not logged in", "QZPLAYER_PLAY_AUTH_FAILED"),
    ("bad channel", "QZPLAYER_PLAY_INVALID_CHANNEL"),
    ("bad quality", "QZPLAYER_PLAY_PARAMETER_ERROR"),
    ("offline", "QZPLAYER_PLAY_DEVICE_OFFLINE"),
])
def test_refused_previews(Q, sim, app, fleet, devices, events, player, case, code):
    dome = fleet["dome"]
    if case == "not logged in":
        dev = Q.SDKCreateDevice()
        Q.SDKInitDevice(dev, dome["address"], dome["port"])
    else:
        dev = devices()
    channel, quality = (5 if case == "bad channel" else 0), (7 if case == "bad quality" else 0)
    if case == "offline":
        sim.set_online(dome["address"], dome["port"], False)
    try:
        h = player()
        assert Q.SDKPlayerStartPreview(h, dev, channel, quality, None) == 0
        assert events.wait_for("PlayStop") == [("PlayStop", h, getattr(Q, code))]
        assert "PlayStart" not in events.names()
    finally:
        sim.set_online(dome["address"], dome["port"], True)
        if case == "not logged in":
            Q.SDKDeleteDevice(dev)


def test_context_is_read_once(Q, devices, events, player):
    dev, h = devices(), player()
    late = []
    events.ctx.PlayStartCallback = lambda *a: late.append(a)
    assert Q.SDKPlayerStartPreview(h, dev, 0, 0, None) == 0
    events.wait_for("PlayStart")
    assert late == []


def test_raising_callable_leaves_later_events_working(mod, Q, devices, player, monkeypatch):
    seen, cond, callback_errors = [], threading.Condition(), catch_callback_errors(monkeypatch)

    def failing(handle, address, length):
        with cond:
            seen.append(length)
            cond.notify_all()
        raise ValueError("frame handler")

    ctx = mod.SDKPlayerCallbackContext()
    ctx.ReceiveDataCallback = failing
    dev, h = devices(), player(ctx)
    Q.SDKPlayerStartPreview(h, dev, 0, 0, None)
    with cond:
        assert cond.wait_for(lambda: len(seen) >= 3, 20)
    Q.SDKPlayerStopPreview(h)
    assert callback_errors and callback_errors[0].comes_from(failing) and callback_errors[0].exc_type is ValueError


def test_two_players_from_one_context(Q, devices, events, player):
    dev = devices()
    first, second = player(), player()
    for h in (first, second):
        assert Q.SDKPlayerStartPreview(h, dev, 0, 0, None) == 0
    events.wait(lambda: {"PlayStart"} <= set(events.names(first)) and {"PlayStart"} <= set(events.names(second)))
    records = Q._QZOpenNative__SDKPlayerCallbackContextCallbackDic
    assert records[first] is not records[second]


def client_id(Q, dev):
    return answer_of(lambda cb: Q.SDKReqGetClientID(dev, cb, 0)).mRval


def test_playback_to_the_end(Q, sim, devices, events, player):
    sim.set_playback_speed(60)
    dev, h = devices(), player()
    start = 1714566000  # 2024-05-01 12:20:00 UTC
    assert Q.SDKPlayerStartPlayback(h, dev, client_id(Q, dev), 0, Q.QZPLAYER_PLAYBACK_EVENT_TIMING,
                                    start, start + 30, None) == 0
    assert events.wait_for("PlayStop") == [("PlayStop", h, Q.QZPLAYER_PLAY_FINISHED)]
    times = [e[2] for e in events.of("PlayTime")]
    assert times and times == sorted(times) and start <= times[0] and times[-1] < start + 30
    assert events.names()[0] == "PlayStart"


def test_playback_pause_seek_resume(Q, sim, devices, events, player):
    dev, h = devices(), player()
    start = 1714566000
    assert Q.SDKPlayerStartPlayback(h, dev, client_id(Q, dev), 0, Q.QZPLAYER_PLAYBACK_EVENT_TIMING,
                                    start, start + 3600, None) == 0
    events.wait_for("ReceiveData")
    assert Q.SDKPlayerPause(h) == 0
    assert events.wait_for("PlayPaused") == [("PlayPaused", h)]
    assert Q.SDKPlayerSeek(h, start + 3600 + 1) == Q.IPC_EC_RVAL
    assert Q.SDKPlayerSeek(h, start + 1800) == 0
    seen = len(events.of("PlayTime"))
    assert Q.SDKPlayerResume(h) == 0
    events.wait(lambda: len(events.of("PlayTime")) > seen)
    assert events.of("PlayTime")[seen][2] == start + 1800
    assert Q.SDKPlayerStopPlayback(h) == 0
    assert events.wait_for("PlayStop")[-1] == ("PlayStop", h, Q.QZPLAYER_PLAY_OK)


def test_motion_playback_shows_only_recorded_minutes(Q, sim, devices, events, player):
    sim.set_playback_speed(600)
    dev, h = devices(), player()
    start = 1714566000 - 20 * 60  # 12:00 UTC: recordings at 12:00-12:02, 12:10-12:12
    Q.SDKPlayerStartPlayback(h, dev, client_id(Q, dev), 0, Q.QZPLAYER_PLAYBACK_EVENT_MOTION,
                             start, start + 15 * 60, None)
    assert events.wait_for("PlayStop")[-1][2] == Q.QZPLAYER_PLAY_FINISHED
    minutes = {(e[2] - start) // 60 for e in events.of("PlayTime")}
    assert minutes and minutes <= {0, 1, 10, 11}


def test_playback_needs_the_client_id(Q, devices, events, player):
    dev, h = devices(), player()
    Q.SDKPlayerStartPlayback(h, dev, client_id(Q, dev) + 1000, 0, 1, 1714566000, 1714566060, None)
    assert events.wait_for("PlayStop") == [("PlayStop", h, Q.QZPLAYER_PLAY_AUTH_FAILED)]


def test_player_without_callbacks(Q, devices, sim):
    dev = devices()
    h = Q.SDKCreatePlayer(None)
    try:
        assert isinstance(h, int) and h > 0
        assert h not in Q._QZOpenNative__SDKPlayerCallbackContextCallbackDic
        assert Q.SDKPlayerStartPreview(h, dev, 0, 0, None) == 0
        assert Q.SDKPlayerStopPreview(h) in (0, Q.IPC_EC_REJECTED)
    finally:
        Q.SDKDeletePlayer(h)


def test_players_deleted_from_their_own_callbacks(mod, Q, sim, devices, events):
    """Each player deletes itself on its first frame; no event of it follows."""
    sim.set_frame_rate(50)
    dev = devices()
    records = Q._QZOpenNative__SDKPlayerCallbackContextCallbackDic
    deleting, deleted = set(), []

    def delete_self(handle):
        if handle not in deleting:
            deleting.add(handle)
            Q.SDKDeletePlayer(handle)
            with events.cond:
                deleted.append(handle)
                events.cond.notify_all()

    events.on_frame = delete_self
    for _ in range(40):
        h = Q.SDKCreatePlayer(events.ctx)
        assert Q.SDKPlayerStartPreview(h, dev, 0, 0, None) == 0
        events.wait(lambda: h in deleted)
        assert h not in records
    marker = Q.SDKCreatePlayer(None)  # progress: later streams still run
    Q.SDKDeletePlayer(marker)
    for h in deleted:
        names = events.names(h)
        assert names.count("ReceiveData") == 1 and names[-1] == "ReceiveData", names


def test_players_deleted_from_another_thread_while_events_flow(mod, Q, sim, devices, events):
    sim.set_frame_rate(100)
    dev = devices()
    for _ in range(30):
        h = Q.SDKCreatePlayer(events.ctx)
        Q.SDKPlayerStartPreview(h, dev, 0, 0, None)
        events.wait(lambda: events.names(h).count("ReceiveData") >= 2)
        Q.SDKDeletePlayer(h)
        after = len(events.names(h))
        other = Q.SDKCreatePlayer(events.ctx)
        Q.SDKPlayerStartPreview(other, dev, 0, 0, None)
        events.wait(lambda: "ReceiveData" in events.names(other))
        Q.SDKDeletePlayer(other)
        assert len(events.names(h)) == after


class Alias(object):
    """Equal to `handle` and hashing like it, while ctypes makes `address` of it."""

    def __init__(self, handle, address):
        self.handle, self._as_parameter_ = handle, address

    def __eq__(self, other):
        return other == self.handle

    def __hash__(self):
        return hash(self.handle)


class IntAlias(int):
    """An int of one value that says it equals `handle`."""

    def __new__(cls, value, handle):
        made = int.__new__(cls, value)
        made.handle = handle
        return made

    def __eq__(self, other):
        return other == self.handle

    def __hash__(self):
        return hash(self.handle)


class Null(object):
    """An argument type that makes NULL of anything."""

    @classmethod
    def from_param(cls, value):
        return None


class Redeclaring(object):
    """Converts to `handle`, declaring on the way that the SDK gets NULL."""

    def __init__(self, lib, handle):
        self.lib, self.handle = lib, handle

    @property
    def _as_parameter_(self):
        self.lib.SDKDeletePlayer.argtypes = [Null]
        return self.handle


# (case, argument made of (Q, the player, another player), which of them the SDK deletes)
DELETE_ARGUMENTS = [
    ("the handle", lambda Q, h, o: h, "h"),
    ("beyond 64 bits", lambda Q, h, o: h + 2 ** 64, "h"),
    ("below 0", lambda Q, h, o: h - 2 ** 64, "h"),
    ("c_void_p", lambda Q, h, o: ctypes.c_void_p(h), "h"),
    ("equal to it, NULL to ctypes", lambda Q, h, o: Alias(h, None), None),
    ("an int 0 equal to it", lambda Q, h, o: IntAlias(0, h), None),
    ("equal to it, the other player to ctypes", lambda Q, h, o: Alias(h, o), "o"),
    ("the other player, equal to it", lambda Q, h, o: IntAlias(o, h), "o"),
    ("declaring NULL while converting", lambda Q, h, o: Redeclaring(Q._QZOpenNative__lib, h), "h"),
]


@pytest.mark.parametrize("make, deleted", [c[1:] for c in DELETE_ARGUMENTS], ids=[c[0] for c in DELETE_ARGUMENTS])
def test_delete_takes_the_record_of_the_player_the_sdk_deleted(Q, sim, devices, events, player, make, deleted):
    """Whatever the argument, the record that goes is the one of the player
    the SDK was handed, and a player that lives on keeps calling its own."""
    dev = devices()
    records = Q._QZOpenNative__SDKPlayerCallbackContextCallbackDic
    h, other = player(), player()
    for p in (h, other):
        assert Q.SDKPlayerStartPreview(p, dev, 0, 0, None) == 0
    events.wait(lambda: all(events.names(p).count("ReceiveData") >= 2 for p in (h, other)))
    assert Q.SDKDeletePlayer(make(Q, h, other)) is None
    gone = {"h": h, "o": other, None: 0}[deleted]
    assert sim.last("SDKDeletePlayer").ptrs == [gone]
    assert [p in records for p in (h, other)] == [p != gone for p in (h, other)]
    for p in (h, other):
        if p != gone:
            seen = events.names(p).count("ReceiveData")
            events.wait(lambda: events.names(p).count("ReceiveData") >= seen + 3)
