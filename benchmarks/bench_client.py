"""What the layer orvane.sdk.client adds over the bare binding.

- Per request: the round trip of one request (the simulator answering at
  once) through the binding, with a callback that wakes the caller through a
  threading.Event, against the same request through the layer, whose future
  the answer resolves on the SDK's thread. The two alternate, so that both
  see the same machine; the medians in microseconds, their ratio, and the
  processor time of the whole process (every thread) per request.
- Per frame: the work done in the SDK's frame callback. Bare: the copy every
  program must make (``ctypes.string_at``). Layer: that copy plus the frame
  record, the clock, the bounded buffer and its wake-up. A VGA-sized buffer,
  called directly, in microseconds per frame.

    PYTHONPATH=build/python python3 benchmarks/bench_client.py
"""

import ctypes
import json
import os
import statistics
import sys
import threading
import time
import timeit

from orvane.sdk import QZOpenNative as native
from orvane.sdk.QZOpenNative import QZOpenNative as Q

from orvane.sdk import client

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from support.simsdk import Simulator  # noqa: E402

REQUESTS, FRAMES, FRAME_BYTES = 2000, 20000, 28000


def dome():

    with open(os.path.join(native.__DLL_DIR__, "fleet.json")) as f:
        return next(d for d in json.load(f)["devices"] if d["capabilities"]["ptz"])


def bare_request(handle):
    done = threading.Event()
    got = []

    def answer(device, response, kind, context):
        got.append(response.mRval)
        done.set()

    start = time.perf_counter()
    assert Q.SDKReqGetVideoPort(handle, answer, 0) > 0
    done.wait(10)
    return time.perf_counter() - start


def layer_request(device):
    start = time.perf_counter()
    device.video_port().result(10)
    return time.perf_counter() - start


def median_us(samples):
    return statistics.median(samples) * 1e6


def interleaved(runs):
    """Each of `runs` (returning its round trip in seconds) REQUESTS times, in
    turn: (median round trip, processor time per run), in microseconds."""
    times = [[] for _ in runs]
    cpu = [0.0 for _ in runs]
    for _ in range(REQUESTS):
        for n, run in enumerate(runs):
            before = time.process_time()
            times[n].append(run())
            cpu[n] += time.process_time() - before
    return [(median_us(t), c / REQUESTS * 1e6) for t, c in zip(times, cpu)]


def main():
    sim = Simulator(native.__DLL_PATH__)
    entry = dome()
    with client.Session() as session, session.device(entry["address"], entry["port"]) as device:
        device.login(entry["user"], entry["password"]).result(10)
        sim.set_latency_ms(0)
        handle = device._handle
        for _ in range(200):  # warm up both paths
            bare_request(handle), layer_request(device)
        (bare, bare_cpu), (layer, layer_cpu) = interleaved([lambda: bare_request(handle),
                                                             lambda: layer_request(device)])
        print("per request (round trip, median of %d, interleaved): binding %.1f us, layer %.1f us, "
              "added %.1f us, ratio %.2f" % (REQUESTS, bare, layer, layer - bare, layer / bare))
        print("processor time per request (all threads): binding %.1f us, layer %.1f us, ratio %.2f"
              % (bare_cpu, layer_cpu, layer_cpu / bare_cpu))

        with device.player() as player:
            buffer = ctypes.create_string_buffer(os.urandom(FRAME_BYTES), FRAME_BYTES)
            address = ctypes.addressof(buffer)
            core = player._core
            core.stream = client.Stream(player, "benchmark", "preview", 64)._state
            bare_s = min(timeit.repeat(lambda: ctypes.string_at(address, FRAME_BYTES), number=FRAMES, repeat=5))
            layer_s = min(timeit.repeat(lambda: core._on_receive_data(None, address, FRAME_BYTES),
                                        number=FRAMES, repeat=5))
            core.stream = None
            print("per frame of %d bytes (callback work, best of 5 x %d): copy alone %.2f us, layer %.2f us, "
                  "added %.2f us" % (FRAME_BYTES, FRAMES, bare_s / FRAMES * 1e6, layer_s / FRAMES * 1e6,
                                     (layer_s - bare_s) / FRAMES * 1e6))
        sim.reset()


if __name__ == "__main__":
    main()
