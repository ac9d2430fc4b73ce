"""Instructions per wrapper call, counted by valgrind's callgrind, against the
floor: the same ctypes steps done from Python with everything at hand (set
argtypes to a new list, set restype, call the function; for a request also
make its function pointer and store it in its slot).

Each case runs twice with different loop counts; the difference divided by
the difference in calls is the cost of one call, start-up excluded.

    PYTHONPATH=build/python python3 benchmarks/bench_calls.py
"""

import os
import re
import subprocess
import sys
import tempfile
import textwrap

SETUP = """
import ctypes
from ctypes import c_char_p, c_int, c_void_p
from orvane.sdk.QZOpenNative import QZOpenNative as Q, _SDKReqCallback
lib = Q._QZOpenNative__lib
h = 0x7FFF0000  # no such device: the SDK refuses at once, and nothing is answered
def cb(*args):
    pass
"""

# name: (call through the binding, the same steps done by hand)
CASES = {
    "SDKDevGetType(h)": (
        "call(h)", "call = Q.SDKDevGetType",
        "f.argtypes = [c_void_p]; f.restype = c_int; f(h)", "f = lib.SDKDevGetType"),
    "SDKInitDevice(h, text, port)": (
        "call(h, '192.168.1.64', 80)", "call = Q.SDKInitDevice",
        "f.argtypes = [c_void_p, c_char_p, c_int]; f.restype = c_int; f(h, '192.168.1.64'.encode(), 80)",
        "f = lib.SDKInitDevice"),
    "SDKReqMotorMoveTo(h, None, 0, x, y)": (
        "call(h, None, 0, 10, 20)", "call = Q.SDKReqMotorMoveTo",
        "Q._QZOpenNative__SDKReqMotorMoveToCallback = None; "
        "f.argtypes = [c_void_p, c_void_p, c_void_p, c_int, c_int, c_int]; f.restype = c_int; f(h, None, 0, 10, 20, -1)",
        "f = lib.SDKReqMotorMoveTo"),
    "SDKReqLogin(h, cb, 0, user, pwd)": (
        "call(h, cb, 0, 'admin', 'secret')", "call = Q.SDKReqLogin",
        "p = _SDKReqCallback(cb); Q._QZOpenNative__SDKReqLoginCallback = p; "
        "f.argtypes = [c_void_p, c_void_p, c_void_p, c_char_p, c_char_p]; f.restype = c_int; "
        "f(h, p, 0, 'admin'.encode(), 'secret'.encode())",
        "f = lib.SDKReqLogin"),
}

LOW, HIGH = 1000, 6000


def instructions(statement, prepare, calls):
    script = SETUP + textwrap.dedent("""
        def run():
            {prepare}
            for _ in range({calls}):
                {statement}
        run()
    """).format(prepare=prepare, statement=statement, calls=calls)
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "callgrind.out")
        subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out, sys.executable, "-c", script],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(out) as f:
            totals = re.search(r"^(?:summary|totals): (\d+)", f.read(), re.M)
        return int(totals.group(1))


def per_call(statement, prepare):
    return (instructions(statement, prepare, HIGH) - instructions(statement, prepare, LOW)) / (HIGH - LOW)


def main():
    print("instructions per call (callgrind), binding vs. the same ctypes steps by hand")
    print("%-40s %10s %10s %10s" % ("call", "binding", "floor", "added"))
    for name, (call, call_prep, floor, floor_prep) in CASES.items():
        ours, base = per_call(call, call_prep), per_call(floor, floor_prep)
        print("%-40s %10.0f %10.0f %+10.0f" % (name, ours, base, ours - base))


if __name__ == "__main__":
    main()
