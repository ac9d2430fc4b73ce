"""The layer orvane.sdk.client over the life of a program: time limits,
objects dropped unclosed, closes cut short by Ctrl-C, the exit of the
interpreter, fork(), and faults in the program's own callbacks."""

import _thread
import concurrent.futures
import gc
import os
import sys
import traceback
import warnings

import pytest

from support import recordings
from support.children import run_python
from support.layer import WAIT, failure, layer_threads, wait_until
from support.marks import needs_ffprobe

from orvane.sdk import client
from orvane.sdk.client import ClosedError, ErrorCode, Quality, RecordResult, SDKError, SDKTimeoutError, Session


def logged_in(session, entry):
    device = session.device(entry["address"], entry["port"])
    device.login(entry["user"], entry["password"]).result(WAIT)
    return device


def recording_player(device, path):
    """A player of `device` that previews and records to `path`, with the
    stream started and the recording under way."""
    player = device.player()
    player.preview(0, Quality.VGA).get(WAIT)
    clip = player.record(path)
    wait_until(lambda: clip.started)
    return player, clip


# ---- time limits ------------------------------------------------------------------

def test_requests_fail_in_time_and_their_late_answers_are_dropped(sim, fleet):
    entry = fleet["dome"]
    assert Session().timeout == 30.0
    with Session(timeout=0.2) as session:
        device = logged_in(session, entry)
        sim.set_latency_ms(1500)
        late, quick, unbounded = device.video_port(), device.client_id(timeout=0.05), device.video_port(timeout=None)
        for future in (late, quick):
            e = failure(future)
            assert isinstance(e, SDKTimeoutError) and isinstance(e, concurrent.futures.TimeoutError)
            assert (e.code, e.name) == (ErrorCode.TIMEOUT, "IPC_EC_TIMEOUT")
        assert str(late.exception()) == "video port of 192.0.2.10:80 failed: no answer in time (IPC_EC_TIMEOUT)"
        assert unbounded.result(WAIT) == entry["video_port"]
        assert sim.wait_idle()
        assert isinstance(late.exception(), SDKTimeoutError), "the late answer changes nothing"

        sim.set_latency_ms(0)
        device.move_to(170, 80).result(WAIT)
        with pytest.raises(SDKTimeoutError, match="waiting for the motors of 192.0.2.10:80 to stop"):
            device.wait_still(timeout=0.05)
        device.wait_still(timeout=WAIT)


@pytest.mark.parametrize("timeout, error", [("1", TypeError), (True, TypeError), (-1, ValueError),
                                            (float("nan"), ValueError)])
def test_time_limits_are_checked(sim, fleet, timeout, error):
    with pytest.raises(error, match="timeout"):
        Session(timeout=timeout)
    with Session() as session:
        device = session.device(fleet["dome"]["address"], fleet["dome"]["port"])
        with pytest.raises(error, match="timeout"):
            device.video_port(timeout=timeout)


# ---- dropped objects ----------------------------------------------------------------

def test_dropped_objects_are_closed_with_a_resource_warning(Q, sim, fleet, tmp_path):
    entry = fleet["dome"]
    records = Q._QZOpenNative__SDKPlayerCallbackContextCallbackDic
    devices, players, before = sim.devices(), sim.players(), dict(records)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        for _ in range(20):
            device = logged_in(Session(), entry)
            device.player().preview(0, Quality.VGA).get(WAIT)
        with Session() as kept:
            logged_in(kept, entry).player()
            clip = recording_player(logged_in(kept, entry), str(tmp_path / "clip.avi"))[1]
            wait_until(lambda held=clip: held.duration >= 1)
            del device
            gc.collect()
            wait_until(lambda: sim.devices() == devices + 1 and sim.players() == players + 1)
            assert not clip.finished.done(), "a recording held keeps its player"
            finished = clip.finished
            del clip
            gc.collect()
            assert finished.result(WAIT).reason == RecordResult.OK
            wait_until(lambda: sim.devices() == devices and sim.players() == players)
            logged_in(kept, entry).close()
    wait_until(lambda: (sim.threads(), layer_threads()) == (0, []))
    assert dict(records) == before
    unclosed = sorted(str(w.message).split(" ")[1] for w in caught if issubclass(w.category, ResourceWarning))
    assert unclosed == ["<Device"] * 22 + ["<Player"] * 22 + ["<Session>"] * 20


# ---- the layer's thread and the program's callbacks ------------------------------------

@pytest.mark.parametrize("fault", [SystemExit, KeyboardInterrupt, GeneratorExit])
def test_the_layers_thread_outlives_what_a_done_callback_raises(sim, fleet, caplog, fault):
    def raising(future):
        raise fault("from a done-callback")

    with Session() as session:
        device = logged_in(session, fleet["dome"])
        first = device.video_port()
        first.add_done_callback(raising)
        first.result(WAIT)
        assert device.video_port().result(WAIT) == fleet["dome"]["video_port"]
        sim.set_latency_ms(5000)
        waiting = device.client_id()
    assert failure(waiting).name == "IPC_EC_CANCELED"
    wait_until(lambda: layer_threads() == [])
    assert any(r.exc_info and r.exc_info[0] is fault for r in caplog.records)


# ---- closes cut short by Ctrl-C --------------------------------------------------------

def interrupt_on_call(monkeypatch, Q, export, n):
    """Ctrl-C, as a signal would bring it, right after the `n`th call of `export`."""
    real, calls = getattr(Q, export), []

    def call(*args):
        result = real(*args)
        calls.append(args)
        if len(calls) == n:
            _thread.interrupt_main()
        return result
    monkeypatch.setattr(Q, export, staticmethod(call))


def test_a_close_cut_short_is_finished_by_the_next(Q, sim, fleet, tmp_path, monkeypatch):
    entry = fleet["dome"]
    devices, players = sim.devices(), sim.players()
    session = Session()
    clips = [recording_player(logged_in(session, entry), str(tmp_path / ("%d.avi" % n)))[1] for n in range(16)]
    streams = [clip._player.stream for clip in clips]
    wait_until(lambda: all(clip.duration >= 1 for clip in clips))  # long enough to keep
    interrupt_on_call(monkeypatch, Q, "SDKPlayerStopRecord", 3)
    with pytest.raises(KeyboardInterrupt):
        session.close()
        wait_until(lambda: False)  # the interrupt comes at once
    assert sim.devices() > devices, "cut short"
    with pytest.raises(ClosedError, match="the session is closed"):
        session.device(entry["address"], entry["port"])
    session.close()
    assert (sim.devices(), sim.players()) == (devices, players)
    assert not any(stream.active for stream in streams)
    assert [clip.finished.result(WAIT).reason for clip in clips] == [RecordResult.OK] * 16
    wait_until(lambda: (sim.threads(), layer_threads()) == (0, []))


# ---- the exit of the interpreter ------------------------------------------------------------

# A program that records and then ends (its last lines are added).
RECORDING_PROGRAM = """
import sys, threading, time
from orvane.sdk.client import Quality, Session
from orvane.sdk.QZOpenNative import QZOpenNative

def wait_until(predicate):
    deadline = time.monotonic() + 20
    while not predicate():
        assert time.monotonic() < deadline, "condition not met in time"
        threading.Event().wait(0.005)

session = Session()
device = session.device(%(address)r, %(port)d)
device.login(%(user)r, %(password)r).result(20)
player = device.player()
player.preview(0, Quality.VGA).get(20)
clip = player.record(%(path)r)
wait_until(lambda: clip.frames >= 15)
print(clip.frames, flush=True)
"""

# Ctrl-C right after the close has asked the recording to stop.
CLOSE_CUT_SHORT = """
import _thread
real = QZOpenNative.SDKPlayerStopRecord

def interrupting(handle):
    QZOpenNative.SDKPlayerStopRecord = staticmethod(real)
    result = real(handle)
    _thread.interrupt_main()
    return result

QZOpenNative.SDKPlayerStopRecord = staticmethod(interrupting)
try:
    session.close()
    wait_until(lambda: False)
except KeyboardInterrupt:
    print("interrupted", file=sys.stderr)
"""


@needs_ffprobe
@pytest.mark.parametrize("ending, status", [
    ("", 0),
    ("sys.exit(3)", 3),
    ("raise RuntimeError('an uncaught exception')", 1),
    (CLOSE_CUT_SHORT, 0),
], ids=["end", "sys.exit", "exception", "close cut short"])
def test_the_exit_finishes_an_open_recording(fleet, tmp_path, request, ending, status):
    path = str(tmp_path / "clip.avi")
    done = run_python(RECORDING_PROGRAM % dict(fleet["dome"], path=path) + ending)
    assert done.returncode == status, done.stderr
    assert ("interrupted" in done.stderr) == (ending is CLOSE_CUT_SHORT), done.stderr
    frames = int(done.stdout)
    recordings.check_recording(path, {"codec": "mjpeg", "width": 640, "height": 480, "frames": [frames, None],
                                      "duration": [frames / 10.0 - 0.5, None]}, request.node.name)


def test_a_stuck_sdk_does_not_hold_the_exit(fleet):
    """A done-callback that never returns keeps the layer's thread, whose end
    the app context's stop waits for: the exit gives up after its bound."""
    entry = fleet["dome"]
    done = run_python("""
        import threading
        import orvane.sdk.QZOpenNative as native
        from orvane.sdk.client import Session, _devices
        from support.simsdk import Simulator

        _devices._EXIT_WAIT = 0.5
        session = Session()
        device = session.device(%r, %d)
        device.login(%r, %r).result(20)
        Simulator(native.__DLL_PATH__).set_latency_ms(5000)
        device.video_port().add_done_callback(lambda future: threading.Event().wait())
    """ % (entry["address"], entry["port"], entry["user"], entry["password"]))
    assert done.returncode == 0, done.stderr
    assert "did not finish within" in done.stderr, done.stderr


# ---- fork() -------------------------------------------------------------------------------

@pytest.mark.skipif(not hasattr(os, "fork"), reason="no fork() here")
def test_a_forked_child_starts_afresh(sim, fleet):
    entry = fleet["dome"]
    with Session() as session:
        device = logged_in(session, entry)
        sim.set_latency_ms(5000)
        in_flight = device.video_port()
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", DeprecationWarning)  # fork() with threads, from 3.12
            pid = os.fork()
        if pid == 0:
            status = 1
            try:
                sim.set_latency_ms(0)
                with Session() as fresh:
                    assert logged_in(fresh, entry).video_port().result(WAIT) == entry["video_port"]
                with pytest.raises(ClosedError):
                    device.client_id()
                session.close()
                assert failure(in_flight).name == "IPC_EC_CANCELED"
                status = 0
            except BaseException:
                traceback.print_exc()
            finally:
                sys.stderr.flush()
                os._exit(status)
        _, status = os.waitpid(pid, 0)
        assert status == 0, "the child failed (its traceback is above)"
        assert not in_flight.done(), "the child settles only its own copy"
        sim.set_latency_ms(0)
    assert failure(in_flight).name == "IPC_EC_CANCELED"


# ---- the app context ------------------------------------------------------------------------

def test_a_failed_start_leaves_nothing_running(sim):
    sim.inject_answer_code("SDKAppReqStart", ErrorCode.GENERAL)
    with pytest.raises(SDKError, match="starting the app context failed: IPC_EC_GENERAL"):
        Session()
    assert (sim.threads(), layer_threads()) == (0, [])
    with Session():
        assert sim.threads() > 0


def test_a_close_reads_only_the_requests_it_closes():
    """Closing a device costs what it closes, not what else is in flight."""
    runtime = client._runtime._Runtime()
    reads = []

    class Counted(client._runtime._Request):
        __slots__ = ()

        @property
        def owner(self):
            reads.append(self)
            return "busy"

        @owner.setter
        def owner(self, value):
            pass

    for _ in range(1000):
        runtime.register(Counted("busy", int, "busy"), None)
    quiet = client._runtime._Request("quiet", int, "quiet")
    runtime.register(quiet, None)
    del reads[:]
    runtime.cancel("quiet")
    assert failure(quiet.future).name == "IPC_EC_CANCELED" and reads == []
