"""Instructions per wrapper call, counted by valgrind's callgrind, against the
same mandated steps written by hand in Python with ctypes: read the class
through the module global, the library object and the SDK function afresh,
set argtypes to a new list and then restype, test each text for exactly str
(or None) and encode it, call; a request also makes its callback's function
pointer, stores it in its slot and keeps it until the SDK answers (here the
SDK refuses at once, so it is let go again after the call).

Each case runs twice with different loop counts; the difference divided by
the difference in calls is the cost of one call, start-up excluded. Then,
for each case, where the binding's extra instructions go: the difference
per call, binding minus hand-written, by library and by function.

    PYTHONPATH=build/python python3 benchmarks/bench_calls.py [--baseline OTHER_STAGE]

--baseline measures the binding of another staged tree too (an earlier
build) and prints both figures and the growth of each.
"""

import argparse
import collections
import os
import re
import subprocess
import sys
import tempfile
import textwrap

SETUP = """
import ctypes
from ctypes import c_char_p, c_int, c_void_p
from orvane.sdk.QZOpenNative import QZOpenNative, _SDKReqCallback
h = 0x7FFF0000  # no such device: the SDK refuses at once, and nothing is answered
pending = []  # the request pointers kept until answered
def cb(*args):
    pass
def refuse(value):
    raise TypeError(value)
"""


def text(name, value):
    """The test of a text parameter and its encoding, written out in place."""
    return "%s = %r; type(%s) is str or %s is None or refuse(%s); %s = %s.encode(); " % ((name, value) + (name,) * 5)


# name: (call through the binding, the same steps done by hand)
CASES = {
    "SDKDevGetType(h)": (
        "call(h)", "call = QZOpenNative.SDKDevGetType",
        "f = QZOpenNative._QZOpenNative__lib.SDKDevGetType; "
        "f.argtypes = [c_void_p]; f.restype = c_int; f(h)"),
    "SDKInitDevice(h, text, port)": (
        "call(h, '192.168.1.64', 80)", "call = QZOpenNative.SDKInitDevice",
        text("a", "192.168.1.64") +
        "f = QZOpenNative._QZOpenNative__lib.SDKInitDevice; "
        "f.argtypes = [c_void_p, c_char_p, c_int]; f.restype = c_int; f(h, a, 80)"),
    "SDKReqMotorMoveTo(h, None, 0, x, y)": (
        "call(h, None, 0, 10, 20)", "call = QZOpenNative.SDKReqMotorMoveTo",
        "QZOpenNative._QZOpenNative__SDKReqMotorMoveToCallback = None; "
        "f = QZOpenNative._QZOpenNative__lib.SDKReqMotorMoveTo; "
        "f.argtypes = [c_void_p, c_void_p, c_void_p, c_int, c_int, c_int]; f.restype = c_int; "
        "f(h, None, 0, 10, 20, -1)"),
    "SDKReqLogin(h, cb, 0, user, pwd)": (
        "call(h, cb, 0, 'admin', 'secret')", "call = QZOpenNative.SDKReqLogin",
        text("a", "admin") + text("b", "secret") +
        "p = _SDKReqCallback(cb); pending.append(p); QZOpenNative._QZOpenNative__SDKReqLoginCallback = p; "
        "f = QZOpenNative._QZOpenNative__lib.SDKReqLogin; "
        "f.argtypes = [c_void_p, c_void_p, c_void_p, c_char_p, c_char_p]; f.restype = c_int; "
        "r = f(h, p, 0, a, b); r < 0 and pending.remove(p)"),
}

LOW, HIGH = 1000, 6000

# A function line of callgrind_annotate: "  1,234 (0.12%)  file:function [/path/of/object]"
FUNCTION_LINE = re.compile(r"^\s*([\d,]+)\s+\([^)]*\)\s+(.*?)(?: \[(/[^]]*)\])?$")


class Profile:
    """Instructions of one run: the total and each function's own."""

    def __init__(self, total, functions):
        self.total = total
        self.functions = functions  # (object, function) -> instructions

    def __sub__(self, other):
        functions = collections.Counter(self.functions)
        functions.subtract(other.functions)
        return Profile(self.total - other.total, functions)

    def scaled(self, factor):
        return Profile(self.total * factor, {key: count * factor for key, count in self.functions.items()})


def library_name(path):
    if not path:
        return "?"
    name = os.path.basename(path)
    if name.startswith("python3"):
        return "interpreter"
    return re.sub(r"(\.cpython-[^.]*)?\.so.*$", "", name)


def function_name(location):
    name = location.split(":", 1)[-1]
    return re.sub(r"'\d+$", "", name)  # recursion levels are one function


def profile(stage, statement, prepare, calls):
    script = SETUP + textwrap.dedent("""
        def run():
            {prepare}
            for _ in range({calls}):
                {statement}
        run()
    """).format(prepare=prepare, statement=statement, calls=calls)
    # A fixed hash seed: the same dictionary probes in every run.
    environment = dict(os.environ, PYTHONPATH=stage, PYTHONHASHSEED="0")
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "callgrind.out")
        subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out, sys.executable, "-c", script],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=environment)
        with open(out) as f:
            total = int(re.search(r"^(?:summary|totals): (\d+)", f.read(), re.M).group(1))
        annotated = subprocess.run(["callgrind_annotate", "--inclusive=no", "--threshold=100", "--auto=no", out],
                                   check=True, stdout=subprocess.PIPE, universal_newlines=True).stdout
    counts = collections.Counter()
    for line in annotated.splitlines():
        match = FUNCTION_LINE.match(line)
        if match and "PROGRAM TOTALS" not in line:
            counts[(library_name(match.group(3)), function_name(match.group(2)))] += int(match.group(1).replace(",", ""))
    # A function listed once without its library goes with its other
    # listing. Code known only by its address is the interpreter's own
    # (its static functions, the dictionary lookups among them); in the
    # small libraries the same offset names code of several, so it is not
    # told apart there.
    libraries = {function: library for (library, function) in counts if library != "?"}
    functions = collections.Counter()
    for (library, function), count in counts.items():
        library = libraries.get(function, library)
        if function.startswith("0x") and library != "interpreter":
            library, function = "unnamed code", ""
        functions[(library, function)] += count
    return Profile(total, functions)


def per_call(stage, statement, prepare=""):
    high = profile(stage, statement, prepare, HIGH)
    low = profile(stage, statement, prepare, LOW)
    return (high - low).scaled(1.0 / (HIGH - LOW))


def print_breakdown(added, shown=8):
    by_library = collections.Counter()
    for (library, _), count in added.functions.items():
        by_library[library] += count
    print("    by library: " + ", ".join("%s %+.0f" % (library, count)
                                          for library, count in by_library.most_common() if abs(count) >= 1))
    print("    by function (largest differences):")
    ranked = sorted(added.functions.items(), key=lambda item: -abs(item[1]))
    for (library, function), count in ranked[:shown]:
        if abs(count) >= 1:
            print("      %+8.0f  %s  %s" % (count, library, function))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--baseline", help="another staged tree whose binding is measured too")
    options = parser.parse_args()
    stage = os.environ.get("PYTHONPATH", "")
    results = {}
    for name, (call, call_prep, floor) in CASES.items():
        ours, base = per_call(stage, call, call_prep), per_call(stage, floor)
        before = per_call(options.baseline, call, call_prep) if options.baseline else None
        results[name] = (ours, base, before)

    print("instructions per call (callgrind), binding vs. the same mandated steps by hand")
    if options.baseline:
        print("%-38s %9s %9s %7s %9s %9s" % ("call", "before", "binding", "growth", "by hand", "added"))
    else:
        print("%-38s %9s %9s %9s" % ("call", "binding", "by hand", "added"))
    for name, (ours, base, before) in results.items():
        if before:
            print("%-38s %9.0f %9.0f %+6.1f%% %9.0f %+9.0f" % (
                name, before.total, ours.total, 100.0 * (ours.total - before.total) / before.total, base.total,
                ours.total - base.total))
        else:
            print("%-38s %9.0f %9.0f %+9.0f" % (name, ours.total, base.total, ours.total - base.total))
    print()
    print("where the added instructions go (binding minus by hand, per call)")
    for name, (ours, base, _) in results.items():
        print("  " + name)
        print_breakdown(ours - base)


if __name__ == "__main__":
    main()
