"""The Pythonic layer orvane.sdk.client, end to end against the simulated SDK."""

import gc
import os
import pickle
import subprocess
import sys
import threading
import time
import weakref
import pytest

from support import recordings
from support.layer import WAIT, failure, layer_threads, wait_until
from support.marks import needs_ffprobe
from support.paths import ROOT, STAGE

from orvane.sdk import client
from orvane.sdk.client import (ErrorCode, PlaybackEvent, PlayResult, Quality, RecordResult, SDKError, Session)


# ---- code families and errors ------------------------------------------------------

@pytest.mark.parametrize("family, prefix, skipped", [
    (ErrorCode, "IPC_EC_", ()),
    (PlayResult, "QZPLAYER_PLAY_", ("QZPLAYER_PLAY_QUALITY_", "QZPLAYER_PLAY_SUPPORT_QUALITY_NUM")),
    (Quality, "QZPLAYER_PLAY_QUALITY_", ()),
    (RecordResult, "QZPLAYER_RECORD_", ()),
    (PlaybackEvent, "QZPLAYER_PLAYBACK_EVENT_", ()),
])
def test_families_hold_exactly_their_constants(Q, family, prefix, skipped):
    expected = {n: v for n, v in vars(Q).items()
                if n.startswith(prefix) and not any(n.startswith(s) for s in skipped)}
    assert {m.constant: int(m) for m in family} == expected


def test_family_sizes_and_names():
    assert len(PlayResult) == 31 and PlayResult.DEIVCE_EXCEPTION == 28
    assert [m.name for m in Quality] == ["NONE", "VGA", "HD"]
    assert ErrorCode(-2).constant == "IPC_EC_TIMEOUT"


def test_error_names_the_operation_and_the_code():
    e = SDKError("login to 10.0.0.5:80", -7)
    assert str(e) == "login to 10.0.0.5:80 failed: IPC_EC_PERMISSION (-7)"
    assert (e.code, e.name) == (ErrorCode.PERMISSION, "IPC_EC_PERMISSION")
    stop = SDKError("preview", 12, PlayResult)
    assert stop.name == "QZPLAYER_PLAY_DEVICE_OFFLINE"
    unknown = SDKError("connect", -99)
    assert (unknown.code, unknown.name, str(unknown)) == (-99, None, "connect failed: unknown code (-99)")
    again = pickle.loads(pickle.dumps(stop))
    assert (str(again), again.code) == (str(stop), stop.code)
    closed = client.ClosedError("login to 10.0.0.5:80", "device 10.0.0.5:80")
    assert isinstance(closed, SDKError) and isinstance(closed, RuntimeError)
    assert str(closed) == "login to 10.0.0.5:80 failed: device 10.0.0.5:80 is closed (IPC_EC_DEV_NOT_FOUND)"
    assert str(pickle.loads(pickle.dumps(closed))) == str(closed)


def test_public_names_live_in_the_package():
    """Reprs, tracebacks and pickles name orvane.sdk.client, whichever module defines a name."""
    classes = [getattr(client, n) for n in client.__all__ if isinstance(getattr(client, n), type)]
    assert {c.__module__ for c in classes} == {"orvane.sdk.client"}
    assert pickle.loads(pickle.dumps(Quality.HD)) is Quality.HD


# ---- requests ----------------------------------------------------------------------

REQUEST_CASES = []


def request_case(on):
    """Makes the function a case of test_request_values_and_failures, run on
    the dome logged in or not (`on` "logged in", "logged out"), or given the
    session (`on` None)."""
    def add(case):
        REQUEST_CASES.append(pytest.param(on, case, id=case.__name__.replace("_", " ")))
        return case
    return add


@request_case("logged out")
def a_wrong_password(device, entry, sim):
    e = failure(device.login(entry["user"], "wrong"))
    assert str(e) == "login to 192.0.2.10:80 failed: IPC_EC_PERMISSION (-7)"


@request_case("logged out")
def a_connect_before_the_login(device, entry, sim):
    assert failure(device.connect()).name == "IPC_EC_REJECTED"


@request_case("logged out")
def a_login_gives_none(device, entry, sim):
    assert device.login(entry["user"], entry["password"]).result(WAIT) is None


@request_case("logged in")
def values_of_the_answers(device, entry, sim):
    assert device.video_port().result(WAIT) == entry["video_port"]
    assert device.client_id().result(WAIT) >= 1


@request_case("logged in")
def the_code_of_a_failed_answer(device, entry, sim):
    sim.inject_answer_code("SDKReqMotorStatus", ErrorCode.AGAIN)
    assert failure(device.motor_status()).code == ErrorCode.AGAIN


@request_case("logged in")
def a_channel_the_camera_has_not(device, entry, sim):
    assert failure(device.move_to(0, 0, channel=3)).name == "IPC_EC_RVAL"


@request_case("logged in")
def a_request_the_sdk_refuses_raises_at_once(device, entry, sim):
    sim.set_next_result("SDKReqConnectDev", ErrorCode.GENERAL)
    with pytest.raises(SDKError, match=r"^connect to 192.0.2.10:80 failed: IPC_EC_GENERAL \(-1\)$"):
        device.connect()


@request_case(None)
def a_device_that_never_answers(session, entry, sim):
    with session.device(entry["address"], 81) as nobody:
        assert failure(nobody.login("a", "b")).name == "IPC_EC_TIMEOUT"


@request_case(None)
def an_address_the_sdk_refuses(session, entry, sim):
    with pytest.raises(SDKError, match="IPC_EC_GENERAL"):
        session.device("not an address", 80)


@request_case(None)
def an_argument_of_the_wrong_type_on_a_closed_device(session, entry, sim):
    with session.device(entry["address"], 81) as nobody:
        pass
    with pytest.raises(TypeError, match="user must be str, not NoneType"):
        nobody.login(None, "b")


@pytest.mark.parametrize("on, case", REQUEST_CASES)
def test_request_values_and_failures(session, fleet, sim, on, case):
    entry = fleet["dome"]
    if on is None:
        case(session, entry, sim)
        return
    with session.device(entry["address"], entry["port"]) as device:
        if on == "logged in":
            device.login(entry["user"], entry["password"]).result(WAIT)
        case(device, entry, sim)


def test_motors_move_and_settle(dome):
    dome.move_to(60, 20).result(WAIT)
    assert dome.motor_status().result(WAIT) != 0
    dome.wait_still(timeout=WAIT)
    assert dome.motor_status().result(WAIT) == 0
    for request in (dome.move_by(-10, 5), dome.move_step(135), dome.zoom(1), dome.zoom_to(0), dome.stop_moving()):
        assert request.result(WAIT) is None


def test_answer_before_the_request_returns(session, mod, fleet):
    """A future is found by the context value the layer passed, not by the ID."""
    entry = fleet["dome"]
    with session.device(entry["address"], entry["port"]) as device:
        def answers_at_once(handle, callback, context):
            response = mod.SDKIPCReqResponse()
            response.mReqID, response.mError, response.mRval = 7, 0, 4242
            callback(handle, response, 5, context)
            return 7
        assert device._request("probe", int, answers_at_once).result(WAIT) == 4242


def test_every_future_resolves_once_when_deleted_or_stopped(sim, fleet):
    entry = fleet["dome"]
    calls = []
    with Session() as outer:
        with Session() as inner:
            device = inner.device(entry["address"], entry["port"])
            device.login(entry["user"], entry["password"]).result(WAIT)
            sim.set_latency_ms(5000)
            in_device = [device.video_port() for _ in range(3)]
            kept = outer.device(entry["address"], entry["port"])
            in_session = [kept.login(entry["user"], entry["password"]) for _ in range(3)]
            for future in in_device + in_session:
                future.add_done_callback(calls.append)
            device.close()
            for future in in_device:
                assert failure(future).name == "IPC_EC_CANCELED"
            with pytest.raises(SDKError, match="IPC_EC_DEV_NOT_FOUND"):
                device.client_id()
        assert not any(f.done() for f in in_session), "the outer session keeps the app context"
    for future in in_session:
        assert failure(future).name == "IPC_EC_CANCELED"
    assert sim.wait_idle()
    assert sorted(map(id, calls)) == sorted(map(id, in_device + in_session))
    assert not in_device[0].cancel(), "a request in flight cannot be taken back"


def test_user_code_runs_on_the_layers_thread(dome, sim):
    """A blocked done-callback stalls neither the SDK nor the other requests'
    answers, whose callbacks wait their turn; an exception in one does not
    reach the SDK."""
    release, names, order = threading.Event(), [], []

    def blocking(future):
        names.append(threading.current_thread().name)
        release.wait(WAIT)
        raise RuntimeError("a consumer's fault")

    first = dome.video_port()
    first.add_done_callback(blocking)
    wait_until(lambda: names)
    later = [dome.client_id() for _ in range(5)]
    assert all(f.result(WAIT) >= 1 for f in later), "answers resolve their futures at once"
    assert sim.wait_idle(), "the SDK's workers went on"
    for n, future in enumerate(later):
        future.add_done_callback(lambda f, n=n: order.append((n, threading.current_thread().name)))
    assert order == [], "done-callbacks run one after the other, on the layer's thread"
    release.set()
    wait_until(lambda: len(order) == 5)
    assert order == [(n, "orvane-client") for n in range(5)] and names == ["orvane-client"]


def test_a_done_callback_may_open_a_session_while_the_last_one_ends(sim, fleet):
    """The callback of a request cancelled by the session's end opens a session
    of its own, while the last session's stop waits for the layer's thread."""
    entry, opened = fleet["dome"], []

    def reopen(future):
        with Session() as again:
            opened.append(again.device(entry["address"], entry["port"]).address)

    def last_session():
        with Session() as session:
            sim.set_latency_ms(5000)
            session.device(entry["address"], entry["port"]).login("a", "b").add_done_callback(reopen)

    runner = threading.Thread(target=last_session, daemon=True)
    runner.start()
    runner.join(WAIT)
    assert not runner.is_alive(), "the stop and the callback wait for each other"
    wait_until(lambda: opened == [entry["address"]] and layer_threads() == [])
    assert sim.threads() == 0


def test_sessions_from_several_threads(sim, fleet):
    entry = fleet["fixed"]
    results, errors = [], []

    def visit():
        try:
            with Session() as s, s.device(entry["address"], entry["port"]) as d:
                d.login(entry["user"], entry["password"]).result(WAIT)
                d.connect().result(WAIT)
                results.append(d.info.alias)
        except Exception as e:  # reported below
            errors.append(e)

    threads = [threading.Thread(target=visit) for _ in range(6)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(WAIT)
    assert errors == [] and results == [entry["alias"]] * 6
    assert sim.threads() == 0 and layer_threads() == []


# ---- attributes --------------------------------------------------------------------

def test_attributes_before_and_after_connect(session, fleet):
    entry = fleet["nvr"]
    with session.device(entry["address"], entry["port"]) as nvr:
        info = nvr.info
        assert (info.type, info.alias, info.model, info.video_port) == (client.DeviceType.NONE, None, None, None)
        assert not info.capabilities().manual_alarm
        nvr.login(entry["user"], entry["password"]).result(WAIT)
        nvr.connect().result(WAIT)
        assert (info.type, info.alias, info.model, info.software_version, info.hardware_version, info.video_port) == (
            client.DeviceType.NVR, entry["alias"], entry["model"], entry["software_version"],
            entry["hardware_version"], entry["video_port"])
        assert info.capabilities().names() == ["manual_alarm"]
        assert info.capabilities(0).names() == ["motor", "ptz", "calibration", "lens_mask"]
        assert info.capabilities(1).motor is True and info.capabilities(1).ptz is False
        assert info.capabilities(0, client.ListType.REMOTE).names() == []
    with pytest.raises(SDKError, match="IPC_EC_DEV_NOT_FOUND"):
        info.alias


def test_reads_are_ordered_with_the_delete(session, fleet):
    entry = fleet["dome"]
    device = session.device(entry["address"], entry["port"])
    device.login(entry["user"], entry["password"]).result(WAIT)
    device.connect().result(WAIT)
    seen, stop = set(), threading.Event()

    def read():
        while not stop.is_set():
            try:
                seen.add(device.info.alias)
            except SDKError as e:
                seen.add(e.name)

    readers = [threading.Thread(target=read) for _ in range(3)]
    for t in readers:
        t.start()
    wait_until(lambda: entry["alias"] in seen)
    device.close()
    wait_until(lambda: "IPC_EC_DEV_NOT_FOUND" in seen)
    stop.set()
    for t in readers:
        t.join(WAIT)
    assert seen == {entry["alias"], "IPC_EC_DEV_NOT_FOUND"}


# ---- players -----------------------------------------------------------------------

def test_preview_frames_in_order_with_times_and_quality(dome):
    with dome.player() as player:
        stream = player.preview(0, Quality.VGA)
        stream.started.result(WAIT)
        frames = [stream.get(WAIT) for _ in range(15)]
        changed = player.change_quality(Quality.HD)
        assert changed.result(WAIT) == Quality.HD
        later = [stream.get(WAIT) for _ in range(3)]
        stream.stop()
        assert not stream.active and stream.ended.result(WAIT) == PlayResult.OK
    assert all(f.data[:2] == b"\xff\xd8" for f in frames)
    assert [f.received for f in frames] == sorted(f.received for f in frames)
    assert {f.quality for f in frames} == {Quality.VGA} and later[-1].quality == Quality.HD
    now = time.time()
    assert all(abs(f.stream_time - now) < 60 for f in frames[2:])
    assert [f.stream_time for f in frames[1:]] == sorted(f.stream_time for f in frames[1:])


def test_slow_consumer_loses_the_oldest_and_the_count_says_so(dome, sim):
    sim.set_frame_rate(100)
    with dome.player() as player:
        stream = player.preview(0, Quality.VGA, max_frames=4)
        wait_until(lambda: stream.dropped >= 20)
        stream.stop()
        kept = list(stream)
    assert len(kept) == 4 and stream.received == stream.dropped + 4
    assert [f.received for f in kept] == sorted(f.received for f in kept)


def test_snapshots(dome, tmp_path):
    with dome.player() as player:
        with pytest.raises(SDKError, match="IPC_EC_REJECTED"):
            player.snapshot(str(tmp_path / "early.jpg"))
        stream = player.preview(0, Quality.VGA)
        first = stream.get(WAIT)
        path = player.snapshot(str(tmp_path / "shot.jpg").encode()).result(WAIT)
        assert path == str(tmp_path / "shot.jpg") and isinstance(path, str)
        assert open(path, "rb").read()[:2] == first.data[:2] == b"\xff\xd8"
        e = failure(player.snapshot(str(tmp_path / "missing" / "shot.jpg")))
        assert e.name == "QZPLAYER_SNAPSHOT_FAIL" and "snapshot to " in str(e)


def test_recordings_and_how_they_end(dome, sim, tmp_path):
    with dome.player() as player:
        stream = player.preview(0, Quality.VGA)
        stream.get(WAIT)
        clip = player.record(tmp_path / "clip.avi")
        wait_until(lambda: clip.duration >= 1)
        done = clip.stop()
        assert done == clip.finished.result(WAIT)
        assert (done.path, done.reason.name) == (str(tmp_path / "clip.avi"), "OK")
        assert done.duration >= 1 and done.frames >= 10 and os.path.getsize(done.path) > 0

        short = player.record(str(tmp_path / "short.avi"))
        with pytest.raises(SDKError, match="QZPLAYER_RECORD_TOO_SHORT"):
            short.stop()
        assert failure(short.finished).name == "QZPLAYER_RECORD_TOO_SHORT"
        assert not os.path.exists(short.path)

        broken = player.record(str(tmp_path / "missing" / "clip.avi"))
        assert failure(broken.finished).name == "QZPLAYER_RECORD_IO_ERROR"

        sim.set_recording_limit(200000)
        full = player.record(str(tmp_path / "full.avi"))
        ended = full.finished.result(WAIT)
        assert ended.reason == RecordResult.END_WITH_FULL_DISK and os.path.exists(ended.path)
        assert full.stop() == ended, "stop after the SDK ended it gives the same result"


def test_playback_with_pause_and_seek(dome, sim):
    sim.set_playback_speed(5)
    start = int(time.time()) // 60 * 60 - 3600
    with dome.player() as player:
        stream = player.playback(0, start, start + 30, PlaybackEvent.TIMING)
        stream.started.result(WAIT)
        assert player.pause().result(WAIT) is None
        with pytest.raises(SDKError, match="IPC_EC_REJECTED"):
            player.pause()
        player.seek(start + 25)
        with pytest.raises(SDKError, match="IPC_EC_RVAL"):
            player.seek(start + 31)
        player.resume()
        times = [f.stream_time for f in stream]
        assert stream.ended.result(WAIT) == PlayResult.FINISHED
    assert all(start <= t < start + 30 for t in times if t)
    after_seek = times[next(i for i, t in enumerate(times) if t >= start + 25):]
    assert after_seek == sorted(after_seek)


def test_refused_streams_fail(dome):
    with dome.player() as player:
        bad = player.playback(0, 100, 50)
        assert failure(bad.started).name == "QZPLAYER_PLAY_PARAMETER_ERROR"
        assert failure(bad.ended).name == "QZPLAYER_PLAY_PARAMETER_ERROR"
        with pytest.raises(SDKError, match="QZPLAYER_PLAY_PARAMETER_ERROR"):
            list(bad)
        assert failure(player.preview(5, Quality.VGA).started).name == "QZPLAYER_PLAY_INVALID_CHANNEL"
        player.preview(0, Quality.VGA).started.result(WAIT)
        with pytest.raises(SDKError, match="IPC_EC_REJECTED"):
            player.preview(0, Quality.VGA)


# ---- nothing left behind -----------------------------------------------------------

@pytest.mark.parametrize("fault", [RuntimeError, KeyboardInterrupt])
def test_nothing_is_left_behind_when_the_body_raises(Q, sim, fleet, tmp_path, fault):
    entry = fleet["dome"]
    records = Q._QZOpenNative__SDKPlayerCallbackContextCallbackDic
    devices, players, before = sim.devices(), sim.players(), dict(records)
    callback_calls = []

    def on_done(future):
        callback_calls.append(future)

    with pytest.raises(fault):
        with Session() as session, session.device(entry["address"], entry["port"]) as device:
            device.login(entry["user"], entry["password"]).result(WAIT)
            with device.player() as player:
                stream = player.preview(0, Quality.VGA)
                stream.get(WAIT)
                clip = player.record(str(tmp_path / "clip.avi"))
                wait_until(lambda: clip.duration >= 1)
                sim.set_latency_ms(5000)
                waiting = device.video_port()
                waiting.add_done_callback(on_done)
                refs = [weakref.ref(o) for o in (session, device, player, stream, clip, on_done)]
                raise fault()
    del session, device, player, stream, on_done
    assert clip.finished.result(WAIT).reason == RecordResult.OK and os.path.getsize(clip.path) > 0
    assert failure(waiting).name == "IPC_EC_CANCELED" and callback_calls == [waiting]
    assert (sim.threads(), sim.devices(), sim.players()) == (0, devices, players)
    assert dict(records) == before and layer_threads() == []
    del clip, waiting, callback_calls
    gc.collect()
    assert [r() for r in refs] == [None] * len(refs)


@needs_ffprobe
def test_a_recording_cut_short_by_ctrl_c_is_a_complete_file(dome, tmp_path, request):
    with pytest.raises(KeyboardInterrupt):
        with dome.player() as player:
            player.preview(0, Quality.VGA).get(WAIT)
            clip = player.record(tmp_path / "clip.avi")
            wait_until(lambda: clip.frames >= 15)
            raise KeyboardInterrupt()
    done = clip.finished.result(WAIT)
    recordings.check_recording(done.path, {"codec": "mjpeg", "width": 640, "height": 480, "frames": done.frames},
                               request.node.name)


def test_a_closed_player_refuses_and_settles_what_waited(dome, tmp_path):
    player = dome.player()
    stream = player.preview(0, Quality.VGA)
    stream.get(WAIT)
    pending, settled = player.change_quality(Quality.HD), []
    pending.add_done_callback(settled.append)
    player.close()
    outcome = pending.exception(WAIT)
    assert outcome is None or outcome.name == "IPC_EC_CANCELED"
    wait_until(lambda: settled == [pending])
    assert stream.ended.result(WAIT) == PlayResult.OK and not stream.active
    with pytest.raises(SDKError, match="IPC_EC_DEV_NOT_FOUND"):
        player.snapshot(str(tmp_path / "x.jpg"))


# ---- the examples ------------------------------------------------------------------

EXAMPLES = sorted(n for n in os.listdir(os.path.join(ROOT, "examples"))
                  if n.endswith(".py") and n != "demo.py")


@pytest.mark.parametrize("name", EXAMPLES)
def test_example_runs(name, tmp_path):
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([STAGE, os.path.join(ROOT, "examples")]))
    done = subprocess.run([sys.executable, os.path.join(ROOT, "examples", name), str(tmp_path)], env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True, timeout=120)
    assert done.returncode == 0 and done.stdout.strip(), done.stderr
    assert "Traceback" not in done.stderr, done.stderr
