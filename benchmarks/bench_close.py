"""What a close costs against the requests in flight on other devices.

- Binding: the time of one SDKDeleteDevice (through QZOpenNative) of an idle
  device while 1k, 10k and 100k requests of other devices wait for their
  answers. Median of many deletes, in microseconds.
- Binding, what it closes: the time of one SDKDeleteDevice of a device with
  1k, 10k and 100k requests of its own in flight, per request cancelled.
- Layer: the time of closing an orvane.sdk.client Session with a few idle
  devices while the same numbers of requests of another session's devices
  are in flight. Median of a few closes, in milliseconds.

A close should cost what it closes: the growth factor (the figure at 100k
over the one at 1k) should stay near 1 for each.

    PYTHONPATH=build/python python3 benchmarks/bench_close.py
"""

import json
import os
import statistics
import sys
import time

from orvane.sdk import QZOpenNative as native
from orvane.sdk.QZOpenNative import QZOpenNative as Q

from orvane.sdk import client

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from support.simsdk import Simulator  # noqa: E402

IN_FLIGHT = (1000, 10000, 100000)
LOAD_DEVICES = 10     # the requests in flight are spread over these
DELETES = 200         # binding: deletes timed per load
CLOSES = 15           # layer: session closes timed per load
SESSION_DEVICES = 4   # devices of each session closed
NEVER_MS = 3600 * 1000  # a latency no run outlives: nothing is answered meanwhile


def first_camera():
    with open(os.path.join(native.__DLL_DIR__, "fleet.json")) as f:
        entry = json.load(f)["devices"][0]
    return entry["address"], entry["port"]


def ready_device(address, port):
    handle = Q.SDKCreateDevice()
    assert handle and Q.SDKInitDevice(handle, address, port) == 0
    return handle


def binding_load(handles, count):
    for i in range(count):
        assert Q.SDKReqGetVideoPort(handles[i % len(handles)], None, 0) > 0


def delete_us(address, port):
    times = []
    for _ in range(DELETES // 10):  # warm-up
        Q.SDKDeleteDevice(ready_device(address, port))
    for _ in range(DELETES):
        handle = ready_device(address, port)
        began = time.perf_counter()
        Q.SDKDeleteDevice(handle)
        times.append(time.perf_counter() - began)
    return statistics.median(times) * 1e6


def binding_figures(sim, address, port):
    """Median delete time for each load; the load grows between the rows."""
    assert Q.SDKAppReqStart() >= 0, "the app context did not start"
    sim.set_latency_ms(NEVER_MS)
    handles = [ready_device(address, port) for _ in range(LOAD_DEVICES)]
    figures, made = [], 0
    try:
        for count in IN_FLIGHT:
            binding_load(handles, count - made)
            made = count
            assert sim.pending() >= count
            figures.append(delete_us(address, port))
    finally:
        for handle in handles:
            Q.SDKDeleteDevice(handle)
        Q.SDKAppReqStop(None, 0, 1)
        sim.reset()
    return figures


def own_requests_figures(sim, address, port):
    """Delete time per request of the device's own, for each load."""
    assert Q.SDKAppReqStart() >= 0, "the app context did not start"
    sim.set_latency_ms(NEVER_MS)
    figures = []
    try:
        for count in IN_FLIGHT:
            handle = ready_device(address, port)
            binding_load([handle], count)
            began = time.perf_counter()
            Q.SDKDeleteDevice(handle)
            figures.append((time.perf_counter() - began) / count * 1e6)
            assert sim.wait_idle(60), "the cancels were not delivered"
    finally:
        Q.SDKAppReqStop(None, 0, 1)
        sim.reset()
    return figures


def open_session():
    """A session whose requests wait as long as the simulator lets them."""
    try:
        return client.Session(timeout=None)  # type: ignore[call-arg]
    except TypeError:  # a layer without request deadlines
        return client.Session()


def close_ms(address, port):
    times = []
    for _ in range(CLOSES):
        session = open_session()
        for _ in range(SESSION_DEVICES):
            session.device(address, port)
        began = time.perf_counter()
        session.close()
        times.append(time.perf_counter() - began)
    return statistics.median(times) * 1e3


def layer_figures(sim, address, port):
    with open_session() as loaded:
        sim.set_latency_ms(NEVER_MS)
        devices = [loaded.device(address, port) for _ in range(LOAD_DEVICES)]
        figures, futures = [], []
        for count in IN_FLIGHT:
            while len(futures) < count:
                futures.append(devices[len(futures) % len(devices)].video_port())
            figures.append(close_ms(address, port))
            assert not any(future.done() for future in futures), "a request of the load was answered"
    sim.reset()
    return figures


def report(title, unit, figures, where="elsewhere"):
    print(title)
    for count, figure in zip(IN_FLIGHT, figures):
        print("  %7d requests in flight %s: %10.2f %s" % (count, where, figure, unit))
    print("  growth %dk -> %dk: %.2fx" % (IN_FLIGHT[0] // 1000, IN_FLIGHT[-1] // 1000, figures[-1] / figures[0]))


def main():
    sim = Simulator(native.__DLL_PATH__)
    address, port = first_camera()
    report("SDKDeleteDevice of an idle device (median of %d):" % DELETES, "us",
           binding_figures(sim, address, port))
    report("SDKDeleteDevice of a device with requests of its own, per request:", "us",
           own_requests_figures(sim, address, port), where="on it")
    report("Session.close() with %d idle devices (median of %d):" % (SESSION_DEVICES, CLOSES), "ms",
           layer_figures(sim, address, port))


if __name__ == "__main__":
    main()
