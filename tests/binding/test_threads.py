"""Threads against the SDK and its callbacks: deletes of one player racing
each other, callbacks that delete each other's devices and players or stop
the app context, and a process forked while the app context runs.

A hang is the fault the callback scenarios catch; they run in a fresh
interpreter that dumps every thread's stack and exits when a step does not
finish in time."""

import gc
import os
import select
import threading
import weakref

import pytest

from support.children import run_python

ROUNDS = 60


def test_a_record_outlives_every_delete_in_progress(mod, Q, fake_lib):
    """The second of two deletes finds nothing and returns at once; the
    first is still inside the SDK, which may call the player's callbacks
    until it returns, so the record must live until then."""
    players = Q._QZOpenNative__SDKPlayerCallbackContextCallbackDic
    fake_lib._result = 55
    Q.SDKCreatePlayer(mod.SDKPlayerCallbackContext())
    fake_lib.log.clear()  # it held the record the SDK was given
    record = weakref.ref(players[55])
    entered, release = threading.Event(), threading.Event()

    class Delete(object):
        calls = 0

        def __call__(self, handle):
            Delete.calls += 1
            if Delete.calls == 1:
                entered.set()
                assert release.wait(10)
            return 0

    fake_lib._functions["SDKDeletePlayer"] = Delete()
    first = threading.Thread(target=Q.SDKDeletePlayer, args=(55,))
    first.start()
    try:
        assert entered.wait(10)
        assert Q.SDKDeletePlayer(55) is None
        gc.collect()
        assert 55 not in players and record() is not None
    finally:
        release.set()
        first.join(10)
    gc.collect()
    assert record() is None


@pytest.fixture
def busy_interpreter():
    """Threads that keep the interpreter lock in demand, so that the SDK's
    workers wait for it inside the callbacks' entry points."""
    stop = threading.Event()

    def spin():
        while not stop.is_set():
            sum(range(500))

    spinners = [threading.Thread(target=spin) for _ in range(3)]
    for t in spinners:
        t.start()
    yield
    stop.set()
    for t in spinners:
        t.join(10)


def test_two_deletes_race_on_a_streaming_player(mod, Q, sim, devices, busy_interpreter):
    sim.set_frame_rate(100)
    dev = devices()
    for _ in range(ROUNDS):
        ctx = mod.SDKPlayerCallbackContext()
        streaming = threading.Event()
        ctx.ReceiveDataCallback = lambda handle, data, length: streaming.set()
        handle = Q.SDKCreatePlayer(ctx)
        assert Q.SDKPlayerStartPreview(handle, dev, 0, Q.QZPLAYER_PLAY_QUALITY_VGA, None) == 0
        assert streaming.wait(10)
        start = threading.Barrier(2)

        def delete():
            start.wait(10)
            Q.SDKDeletePlayer(handle)

        deleters = [threading.Thread(target=delete) for _ in range(2)]
        for t in deleters:
            t.start()
        for t in deleters:
            t.join(20)
            assert not t.is_alive()
        assert handle not in Q._QZOpenNative__SDKPlayerCallbackContextCallbackDic
    assert sim.players() == 0


# The scenarios below share this preamble: a started app context, `device()`,
# `each_round(body)`, which runs `body` under a watchdog that dumps all
# threads and exits when a round hangs, and `returned(done, count)`, which
# waits for `count` callbacks to release `done` and does the same when they
# do not.
PREAMBLE = """
    import faulthandler, os, sys, threading
    from orvane.sdk.QZOpenNative import QZOpenNative as Q, SDKPlayerCallbackContext
    from support.simsdk import Simulator
    import orvane.sdk.QZOpenNative as mod
    sim = Simulator(mod.__DLL_PATH__)
    assert Q.SDKAppReqStart() > 0

    def device():
        h = Q.SDKCreateDevice()
        assert Q.SDKInitDevice(h, "10.1.2.3", 8080) == 0
        return h

    def each_round(body, rounds=%d):
        for n in range(rounds):
            faulthandler.dump_traceback_later(60, exit=True)
            body(n)
            faulthandler.cancel_dump_traceback_later()
        print("ok")

    def returned(done, count=2):
        for _ in range(count):
            if not done.acquire(timeout=20):
                sys.stderr.write("stuck: a callback did not return\\n")
                faulthandler.dump_traceback(all_threads=True)
                os._exit(3)

    def meet(barrier):
        try:
            barrier.wait(2)
        except threading.BrokenBarrierError:
            pass
""" % ROUNDS


def run_scenario(body):
    out = run_python(PREAMBLE + body)
    assert out.returncode == 0 and out.stdout.strip().endswith("ok"), out.stdout + out.stderr
    return out


def test_device_callbacks_delete_each_others_device():
    run_scenario("""
    answers = {}
    def round_(n):
        a, b = device(), device()
        barrier, done = threading.Barrier(2), threading.Semaphore(0)
        def deleting(other):
            def callback(dev, response, kind, context):
                answers[response.mReqID] = answers.get(response.mReqID, 0) + 1
                meet(barrier)
                Q.SDKDeleteDevice(other)
                done.release()
            return callback
        sim.set_latency_ms(0)
        ids = [Q.SDKReqConnectDev(a, deleting(b), 0), Q.SDKReqConnectDev(b, deleting(a), 0)]
        assert all(i > 0 for i in ids)
        returned(done)
        assert sim.wait_idle(20)
        assert all(answers.pop(i) == 1 for i in ids) and not answers
        assert Q.SDKDeleteDevice(a) is None and sim.devices() == 0
    each_round(round_)
    """)


def test_a_callback_stops_the_app_while_another_deletes_its_device():
    run_scenario("""
    def round_(n):
        a, b = device(), device()
        barrier, done = threading.Barrier(2), threading.Semaphore(0)
        def stopping(dev, response, kind, context):
            meet(barrier)
            assert Q.SDKAppReqStop(None, 0, 1) > 0
            done.release()
        def deleting(dev, response, kind, context):
            meet(barrier)
            Q.SDKDeleteDevice(a)
            done.release()
        sim.set_latency_ms(0)
        assert Q.SDKReqConnectDev(a, stopping, 0) > 0
        assert Q.SDKReqConnectDev(b, deleting, 0) > 0
        returned(done)
        assert sim.wait_idle(20)
        Q.SDKDeleteDevice(b)
        assert Q.SDKAppReqStart() > 0
    each_round(round_, rounds=60)
    """)


def test_player_callbacks_delete_each_others_player():
    run_scenario("""
    sim.set_latency_ms(1)
    dome = device()
    import json, os
    fleet = json.load(open(os.path.join(mod.__DLL_DIR__, "fleet.json")))["devices"]
    cam = fleet[0]
    assert Q.SDKInitDevice(dome, cam["address"], cam["port"]) == 0
    logged = threading.Event()
    assert Q.SDKReqLogin(dome, lambda *a: logged.set(), 0, cam["user"], cam["password"]) > 0
    assert logged.wait(20)
    sim.lib.QZSim_SetFrameRate(100)
    players = Q._QZOpenNative__SDKPlayerCallbackContextCallbackDic

    def round_(n):
        barrier, done = threading.Barrier(2), threading.Semaphore(0)
        handles = []
        def deleting(index):
            fired = []
            def on_data(handle, data, length):
                if fired:
                    return
                fired.append(1)
                meet(barrier)
                Q.SDKDeletePlayer(handles[1 - index])
                done.release()
            return on_data
        for index in range(2):
            ctx = SDKPlayerCallbackContext()
            ctx.ReceiveDataCallback = deleting(index)
            handles.append(Q.SDKCreatePlayer(ctx))
        for h in handles:
            assert Q.SDKPlayerStartPreview(h, dome, 0, 0, None) == 0
        returned(done)
        assert not any(h in players for h in handles) and sim.players() == 0
    each_round(round_)
    """)


@pytest.mark.skipif(not hasattr(os, "fork"), reason="no fork")
def test_a_forked_child_starts_afresh(Q, sim, devices):
    dev = devices()
    sim.set_latency_ms(60000)  # pending until a stop or delete
    answered = []
    assert Q.SDKReqConnectDev(dev, lambda *args: answered.append(args[1].mError), 0) > 0
    ctx_player = Q.SDKCreatePlayer(None)
    read_end, write_end = os.pipe()
    pid = os.fork()
    if pid == 0:  # the child: report, then leave without any cleanup
        try:
            sim.set_latency_ms(0)
            got, started = [], threading.Event()
            report = [
                Q.SDKReqConnectDev(dev, None, 0),     # not started here: refused
                Q.SDKAppReqStop(None, 0, 1),          # refused too, at once
                sim.pending(), sim.devices(), sim.players(), sim.threads(),
                Q.SDKAppReqStart(lambda *a: (got.append(a[1].mError), started.set()), 0, 0),
            ]
            report.append(started.wait(10) and got == [0])
            report.append(Q.SDKAppReqStop(None, 0, 1) > 0)
            report.append(answered == [])             # the parent's request is not answered here
            os.write(write_end, repr(report).encode())
        finally:
            os._exit(0)
    os.close(write_end)
    ready, _, _ = select.select([read_end], [], [], 30)
    data = os.read(read_end, 4096) if ready else b""
    os.close(read_end)
    if not ready:
        os.kill(pid, 9)
    os.waitpid(pid, 0)
    assert data, "the child did not report"
    report = eval(data.decode())
    assert report[:6] == [Q.IPC_EC_GENERAL, Q.IPC_EC_GENERAL, 0, 0, 0, 0]
    assert report[6] > 0 and report[7:] == [True, True, True]
    # The parent's own state is untouched.
    assert sim.threads() == 2 and sim.pending() == 1 and answered == []
    Q.SDKDeletePlayer(ctx_player)
    Q.SDKDeleteDevice(dev)
    assert sim.wait_idle() and answered == [Q.IPC_EC_CANCELED]
