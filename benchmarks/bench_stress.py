"""Stress: 16 threads send 2,000 requests each (up to 32 in flight per
thread), answered by callbacks that raise, make further requests or delete
their own device, while other threads create players, let them stream and
delete them, from outside or from the players' own callbacks. Prints how many requests were answered exactly once
(and any answered twice or never), the players, and the resident memory
before and after each round, which should level off.

    PYTHONPATH=build/python python3 benchmarks/bench_stress.py
"""

import ctypes
import json
import os
import sys
import threading
import time

import orvane.sdk.QZOpenNative as native
from orvane.sdk.QZOpenNative import QZOpenNative as Q, SDKPlayerCallbackContext

ROUNDS, THREADS, PER_THREAD, WINDOW = 3, 16, 2000, 32
PLAYER_THREADS, PLAYERS_PER_THREAD = 4, 25

sim = ctypes.CDLL(native.__DLL_PATH__)
sim.QZSim_WaitIdle.argtypes = [ctypes.c_int32]
for name in ("QZSim_PlayerCount", "QZSim_DeviceCount", "QZSim_ThreadCount"):
    getattr(sim, name).restype = ctypes.c_int32


def rss_kib():
    try:
        with open("/proc/self/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    import resource
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss


class Tally(object):
    """Request IDs accepted, and how often each was answered."""

    def __init__(self):
        self.lock = threading.Lock()
        self.accepted, self.answers = set(), {}

    def accept(self, rid):
        if rid > 0:
            with self.lock:
                self.accepted.add(rid)

    def answer(self, rid):
        with self.lock:
            self.answers[rid] = self.answers.get(rid, 0) + 1


def new_device():
    dev = Q.SDKCreateDevice()
    assert Q.SDKInitDevice(dev, "10.9.8.7", 8080) == 0
    return dev


def requester(tally, n):
    """Keeps up to WINDOW of its requests in flight."""
    dev = new_device()
    window = threading.BoundedSemaphore(WINDOW)

    def send(rid):
        tally.accept(rid)
        if rid <= 0:
            window.release()  # refused: no answer comes

    def nested(device, response, kind, context):
        tally.answer(response.mReqID)

    def plain(device, response, kind, context):
        tally.answer(response.mReqID)
        window.release()

    def raising(device, response, kind, context):
        plain(device, response, kind, context)
        raise ValueError("from a callback")

    def again(device, response, kind, context):
        tally.accept(Q.SDKReqGetVideoPort(device, nested, 0))
        plain(device, response, kind, context)

    def deleting(device, response, kind, context):
        Q.SDKDeleteDevice(device)
        plain(device, response, kind, context)

    for i in range(PER_THREAD):
        kind = i % 4
        window.acquire()
        if kind == 3:  # a device of its own, deleted by its answer; a second request is cancelled
            scratch = new_device()
            send(Q.SDKReqConnectDev(scratch, deleting, 0))
            window.acquire()
            send(Q.SDKReqGetClientID(scratch, plain, 0))
        else:
            send(Q.SDKReqGetVideoPort(dev, (plain, raising, again)[kind], 0))
    for _ in range(WINDOW):
        window.acquire()
    Q.SDKDeleteDevice(dev)


def player_maker(camera, counts, n):
    lock = counts["lock"]

    def count(what):
        with lock:
            counts[what] += 1

    for i in range(PLAYERS_PER_THREAD):
        ctx = SDKPlayerCallbackContext()
        streaming, gone = threading.Event(), threading.Event()
        from_inside = i % 2 == 1

        def on_data(handle, data, length, from_inside=from_inside, streaming=streaming, gone=gone):
            streaming.set()
            if from_inside and not gone.is_set():
                gone.set()
                Q.SDKDeletePlayer(handle)

        ctx.ReceiveDataCallback = on_data
        handle = Q.SDKCreatePlayer(ctx)
        count("created")
        if Q.SDKPlayerStartPreview(handle, camera, 0, Q.QZPLAYER_PLAY_QUALITY_VGA, None) != 0:
            raise RuntimeError("a preview did not start")
        if not streaming.wait(20):
            raise RuntimeError("a preview showed no frame")
        if from_inside:
            if not gone.wait(20):
                raise RuntimeError("a player's own callback did not delete it")
            count("deleted inside")
        else:
            Q.SDKDeletePlayer(handle)
            count("deleted outside")


def logged_in_camera():
    with open(os.path.join(native.__DLL_DIR__, "fleet.json")) as f:
        camera = json.load(f)["devices"][0]
    dev = Q.SDKCreateDevice()
    assert Q.SDKInitDevice(dev, camera["address"], camera["port"]) == 0
    done = threading.Event()
    assert Q.SDKReqLogin(dev, lambda *args: done.set(), 0, camera["user"], camera["password"]) > 0
    if not done.wait(20):
        raise RuntimeError("no log-in answer")
    return dev


def one_round(camera):
    tally, counts = Tally(), {"created": 0, "deleted inside": 0, "deleted outside": 0, "lock": threading.Lock()}
    threads = [threading.Thread(target=requester, args=(tally, n)) for n in range(THREADS)]
    threads += [threading.Thread(target=player_maker, args=(camera, counts, n)) for n in range(PLAYER_THREADS)]
    started = time.time()
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    if sim.QZSim_WaitIdle(60000) != 0:
        raise RuntimeError("answers still owed after a minute")
    elapsed = time.time() - started
    once = sum(1 for rid in tally.accepted if tally.answers.get(rid) == 1)
    never = sum(1 for rid in tally.accepted if rid not in tally.answers)
    twice = sum(1 for rid, n in tally.answers.items() if n > 1 or rid not in tally.accepted)
    return tally, counts, once, never, twice, elapsed


def main():
    raised = [0]
    if hasattr(sys, "unraisablehook"):  # 3.8+: count the callbacks' exceptions instead of printing them
        sys.unraisablehook = lambda report: raised.__setitem__(0, raised[0] + 1)
    Q.SDKAppReqStart(None, 0, 1)
    sim.QZSim_SetLatencyMs(1)
    sim.QZSim_SetFrameRate(100)
    camera = logged_in_camera()
    print("RSS before: %d KiB" % rss_kib())
    print("%5s %9s %9s %6s %6s %9s %8s %8s %10s %8s" % (
        "round", "accepted", "once", "never", "twice", "players", "inside", "outside", "RSS KiB", "seconds"))
    for round_ in range(1, ROUNDS + 1):
        tally, counts, once, never, twice, elapsed = one_round(camera)
        print("%5d %9d %9d %6d %6d %9d %8d %8d %10d %8.1f" % (
            round_, len(tally.accepted), once, never, twice, counts["created"], counts["deleted inside"],
            counts["deleted outside"], rss_kib(), elapsed))
    Q.SDKDeleteDevice(camera)
    Q.SDKAppReqStop(None, 0, 1)
    print("RSS after: %d KiB" % rss_kib())
    print("players left: %d, devices left: %d, worker threads: %d, callback exceptions: %d" % (
        sim.QZSim_PlayerCount(), sim.QZSim_DeviceCount(), sim.QZSim_ThreadCount(), raised[0]))


if __name__ == "__main__":
    main()
