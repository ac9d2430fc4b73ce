"""Request callbacks stay callable while the SDK may call them: every request
keeps its own function pointer until it is answered or refused, and answered
pointers are released later, so nothing accumulates."""

import gc
import sys
import threading
import weakref

import pytest

from support.callbacks import catch_callback_errors
from support.children import run_python


class Recorder(object):
    """A callable that notes each answer; only weakly referenced by tests."""

    def __init__(self, sink, label):
        self.sink, self.label = sink, label

    def __call__(self, device, response, kind, context):
        self.sink.append((self.label, response.mReqID))


def live_pointers(mod):
    gc.collect()
    return sum(1 for o in gc.get_objects() if isinstance(o, mod._SDKReqCallback))


def safe_point(Q):
    """Any wrapper call releases the pointers answered so far."""
    Q.SDKDeleteDevice(None)


def test_earlier_request_answered_after_a_later_one(Q, sim, app, restore_slots):
    sim.set_latency_ms(200)
    seen = []
    first = Q.SDKAppReqStart(Recorder(seen, "first"), 0, 0)
    second = Q.SDKAppReqStart(Recorder(seen, "second"), 0, 0)
    gc.collect()
    assert first > 0 and second > 0 and sim.wait_idle()
    assert sorted(seen) == [("first", first), ("second", second)]


def test_many_requests_from_many_threads(Q, sim, app, restore_slots):
    sim.set_latency_ms(5)
    seen, ids, lock = [], [], threading.Lock()

    def client(n):
        for i in range(60):
            rid = Q.SDKAppReqStart(Recorder(seen, (n, i)), 0, 0)
            with lock:
                ids.append(((n, i), rid))

    threads = [threading.Thread(target=client, args=(n,)) for n in range(6)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(60)
    assert sim.wait_idle(30)
    assert sorted(seen) == sorted(ids) and len(seen) == 360


def test_pointers_are_released_once_answered(mod, Q, sim, app, restore_slots):
    before = live_pointers(mod)
    callables = [Recorder([], i) for i in range(200)]
    refs = [weakref.ref(c) for c in callables]
    for c in callables:
        Q.SDKAppReqStart(c, 0, 0)
    del callables, c
    assert sim.wait_idle()
    safe_point(Q)
    Q._QZOpenNative__SDKAppReqStartCallback = None
    gc.collect()
    assert sum(r() is not None for r in refs) == 0
    assert live_pointers(mod) <= before


def test_refused_request_releases_its_pointer(Q, sim, restore_slots):
    callback = Recorder([], "refused")
    ref = weakref.ref(callback)
    sim.set_next_result("SDKAppReqStart", -1)
    assert Q.SDKAppReqStart(callback, 0, 0) == -1
    del callback
    Q._QZOpenNative__SDKAppReqStartCallback = None
    gc.collect()
    assert ref() is None


def test_failed_call_releases_its_pointer(Q, restore_slots):
    callback = Recorder([], "failed")
    ref = weakref.ref(callback)
    with pytest.raises(Exception):
        Q.SDKAppReqStart(callback, 1.5, 0)
    del callback
    Q._QZOpenNative__SDKAppReqStartCallback = None
    gc.collect()
    assert ref() is None


def test_unanswered_pointer_survives_collection(Q, sim, app, restore_slots):
    sim.set_latency_ms(300)
    seen = []
    rid = Q.SDKAppReqStart(Recorder(seen, "late"), 0, 0)
    Q._QZOpenNative__SDKAppReqStartCallback = None
    gc.collect()
    assert sim.wait_idle() and seen == [("late", rid)]


def test_exception_in_a_callback_is_reported_like_a_ctypes_callback():
    out = run_python("""
        import ctypes, sys
        from orvane.sdk.QZOpenNative import QZOpenNative as Q, _SDKReqCallback, SDKIPCReqResponse
        def failing(*args):
            raise ValueError("from the callback")
        print(repr(failing))
        sys.stdout.flush()
        Q.SDKAppReqStart(failing, 0, 1)      # answered before it returns
        Q.SDKAppReqStart(None, 0, 1)         # later answers still work
        Q.SDKAppReqStop(None, 0, 1)
        sys.stderr.write("--\\n")
        _SDKReqCallback(failing)(None, SDKIPCReqResponse(), 0, None)  # ctypes' own report
    """)
    assert out.returncode == 0, out.stderr
    name = out.stdout.splitlines()[0]
    ours, ctypes_own = (block.splitlines() for block in out.stderr.split("--\n"))
    assert ours == ctypes_own
    lines = ours
    if sys.version_info >= (3, 13):
        assert lines.pop(0) == "Exception ignored on calling ctypes callback function %s:" % name
    elif sys.version_info >= (3, 8):
        assert lines.pop(0) == "Exception ignored on calling ctypes callback function: %s" % name
    assert lines[0] == "Traceback (most recent call last):"
    if sys.version_info < (3, 8):  # printed by PyErr_Print, after a frame naming ctypes' source
        assert lines.pop(1).startswith('  File "_ctypes/callbacks.c", line ')
    assert lines[1].endswith(", in failing") and lines[-1] == "ValueError: from the callback"
    assert sum(1 for line in lines if line.startswith("  File")) == 1


def test_error_report_names_the_programs_callable(Q, sim, restore_slots, monkeypatch):
    callback_errors = catch_callback_errors(monkeypatch)

    def failing(*args):
        raise KeyError("k")

    Q.SDKAppReqStart(failing, 0, 1)
    Q.SDKAppReqStop(None, 0, 1)
    (report,) = callback_errors
    assert report.comes_from(failing) and report.exc_type is KeyError
