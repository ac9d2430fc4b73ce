"""Time per request to one device, with the default fleet and with a fleet
file of 100,000 devices whose last entry is that device: every request looks
its camera up by address and port, so the figures should stay close.

Then the reading of the file itself: the time a start takes, the memory it
needs beyond the interpreter's (the peak resident size of a fresh process,
from Linux's /proc) and the length of its error line, for the large fleet and for
wrong files nested deep or holding millions of values. The memory should
stay near the file's size and the line short, whatever the nesting.

    PYTHONPATH=build/python python3 benchmarks/bench_fleet.py
"""

import copy
import ctypes
import json
import os
import subprocess
import sys
import tempfile
import textwrap
import threading
import time

from orvane.sdk.QZOpenNative import QZOpenNative as Q, __DLL_DIR__

DEVICES, REQUESTS, ROUNDS = 100000, 2000, 3


def big_fleet(default):
    """DEVICES entries: copies of the first camera at other addresses, then it."""
    devices = default["devices"]
    target = devices[0]
    filler = []
    for i in range(DEVICES - 1):
        entry = copy.deepcopy(target)
        entry["address"] = "10.%d.%d.%d" % (i >> 16, (i >> 8) & 255, i & 255)
        filler.append(entry)
    return {"devices": filler + [target]}, target


def login(h, entry):
    done = threading.Event()
    Q.SDKReqLogin(h, lambda *args: done.set(), 0, entry["user"], entry["password"])
    assert done.wait(10), "no log-in answer"


def microseconds_per_request(lib, entry):
    """Start, log in, then REQUESTS video-port requests answered at once; the
    best of ROUNDS."""
    assert Q.SDKAppReqStart() >= 0, "the fleet file did not load"
    h = Q.SDKCreateDevice()
    try:
        assert Q.SDKInitDevice(h, entry["address"], entry["port"]) == 0
        login(h, entry)
        lib.QZSim_SetLatencyMs(0)
        best = None
        for _ in range(ROUNDS):
            began = time.perf_counter()
            for _ in range(REQUESTS):
                Q.SDKReqGetVideoPort(h, None, 0)
            assert lib.QZSim_WaitIdle(60000) == 0
            elapsed = (time.perf_counter() - began) / REQUESTS * 1e6
            best = elapsed if best is None else min(best, elapsed)
        return best
    finally:
        Q.SDKDeleteDevice(h)
        Q.SDKAppReqStop(None, 0, 1)
        lib.QZSim_Reset()


# One start in a fresh interpreter: seconds, peak growth in KiB, the error line.
# (The process's own high-water mark: ru_maxrss would carry over the
# benchmark's own through fork and exec.)
_ONE_START = textwrap.dedent("""
    import json, sys, time
    from orvane.sdk.QZOpenNative import QZOpenNative as Q

    def peak():
        with open("/proc/self/status") as f:
            return next(int(l.split()[1]) for l in f if l.startswith("VmHWM:"))

    before = peak()
    began = time.perf_counter()
    result = Q.SDKAppReqStart()
    elapsed = time.perf_counter() - began
    grown = peak() - before
    if result >= 0:
        Q.SDKAppReqStop(None, 0, 1)
    sys.stdout.write(json.dumps([elapsed, grown]))
""")


def wrong_files(folder):
    """(label, path) of files the reader must refuse, written into `folder`."""
    files = [
        ("arrays 20M deep (40 MB)", lambda: "[" * 20000000 + "]" * 20000000),
        ("objects 1M deep, 1e400 inside", lambda: '{"a":' * 1000000 + "1e400" + "}" * 1000000),
        ("arrays 200k deep in a device", lambda: '{"devices": [{"alias": ' + "[" * 200000 + "]" * 200000 + "}]}"),
        ("5M empty devices (15 MB)", lambda: '{"devices": [' + ",".join(["{}"] * 5000000) + "]}"),
        ("5M values in one device (15 MB)", lambda: '{"devices": [{"alias": [' + ",".join(["{}"] * 5000000) + "]}]}"),
    ]
    for label, text in files:
        path = os.path.join(folder, "wrong-%d.json" % len(label))
        with open(path, "w") as f:
            f.write(text())
        yield label, path


def one_start(path):
    env = dict(os.environ, QZSIM_FLEET=path)
    done = subprocess.run([sys.executable, "-c", _ONE_START], env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, universal_newlines=True, timeout=600)
    assert done.returncode == 0, done.stderr
    elapsed, grown = json.loads(done.stdout)
    return elapsed, grown, done.stderr.strip()


def print_reading(label, path):
    elapsed, grown, line = one_start(path)
    size = os.path.getsize(path)
    print("  %-34s %7.1f MB  %6.2f s  %7.1f MB (%4.1fx)  line of %d bytes" % (
        label, size / 1e6, elapsed, grown / 1024.0, grown * 1024.0 / size, len(line)))


def main():
    lib = Q._QZOpenNative__lib
    lib.QZSim_SetLatencyMs.argtypes = [ctypes.c_int32]
    lib.QZSim_WaitIdle.argtypes = [ctypes.c_int32]
    with open(os.path.join(__DLL_DIR__, "fleet.json")) as f:
        default = json.load(f)
    fleet, target = big_fleet(default)
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "fleet.json")
        with open(path, "w") as f:
            json.dump(fleet, f)
        os.environ.pop("QZSIM_FLEET", None)
        small = microseconds_per_request(lib, target)
        os.environ["QZSIM_FLEET"] = path
        began = time.perf_counter()
        large = microseconds_per_request(lib, target)
        load = time.perf_counter() - began
        del os.environ["QZSIM_FLEET"]
        print("request to one device, default fleet (%d devices): %8.1f us" % (len(default["devices"]), small))
        print("request to one device, fleet of %d devices:     %8.1f us (%.1fx)" % (DEVICES, large, large / small))
        print("start with the large fleet, log-in and the requests: %.1f s" % load)
        print("reading a fleet file: size, start, memory beyond the interpreter's (x the size), error line")
        print_reading("%d devices" % DEVICES, path)
        for label, wrong in wrong_files(folder):
            print_reading(label, wrong)
            os.remove(wrong)


if __name__ == "__main__":
    main()
