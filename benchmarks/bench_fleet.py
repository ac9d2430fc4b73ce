"""Time per request to one device, with the default fleet and with a fleet
file of 100,000 devices whose last entry is that device: every request looks
its camera up by address and port, so the figures should stay close.

    PYTHONPATH=build/python python3 benchmarks/bench_fleet.py
"""

import copy
import ctypes
import json
import os
import tempfile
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


if __name__ == "__main__":
    main()
