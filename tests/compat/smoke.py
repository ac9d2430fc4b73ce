"""A quick check of the modules on any CPython from 3.6 on, without pytest:
what introspection shows, the messages of refused calls, a request answered
through its callback, an exception in a callback, the device proxy, texts
with an inner NUL, and functions under copy and pickle as this version's
own functions behave.
Run with the staged package on PYTHONPATH; exits non-zero on the first
difference."""

import copy
import inspect
import pickle
import sys
import threading
import types


def check(condition, what):
    if not condition:
        sys.exit("FAILED: %s" % what)


def refused(call):
    try:
        call()
    except Exception as e:  # noqa: BLE001 - the message is what is checked
        return "%s: %s" % (type(e).__name__, e)
    return "no exception"


def pickled(fn, dumps):
    try:
        return "itself" if pickle.loads(dumps(fn)) is fn else "another"
    except Exception as e:  # noqa: BLE001 - the outcome is compared, whatever it is
        return "%s: %s" % (type(e).__name__, str(e).replace(repr(fn), "<fn>"))


def check_copies_like_a_python_function(fn):
    check(copy.copy(fn) is fn and copy.deepcopy(fn) is fn, "copies of %r" % fn)

    def python_function():
        pass
    home = sys.modules["qz_smoke_home"] = types.ModuleType("qz_smoke_home")
    saved = fn.__module__, fn.__qualname__
    try:
        for module, qualname in (saved, ("qz_smoke_home", "target"), ("sdk.NoSuchModule", "target")):
            fn.__module__, fn.__qualname__ = python_function.__module__, python_function.__qualname__ = module, qualname
            for dumps in (pickle.dumps, pickle._dumps):
                home.target = fn
                ours = pickled(fn, dumps)
                home.target = python_function
                theirs = pickled(python_function, dumps)
                check(ours == theirs, "pickling %s.%s: %r != %r" % (module, qualname, ours, theirs))
    finally:
        fn.__module__, fn.__qualname__ = saved
        del sys.modules["qz_smoke_home"]


def main():
    import orvane.sdk.QZOpenNative as m
    import orvane.sdk.NetcamProxy as pm
    from orvane.sdk.IPCDevice import IPCDevice
    Q = m.QZOpenNative

    check(list(vars(m))[-3:] == ["SDKPlayerCallbackContext", "QZOpenNative", "__test__"], "module order")
    check(str(inspect.signature(Q.SDKAppReqStart)).startswith("(pCallback"), "signature")
    check(Q.SDKCreatePlayer.__code__.co_varnames == ("ctx", "ctx_handler", "player_handler"), "code object")
    check(sys.modules["sdk.QZOpenNative"] is m and sys.modules["sdk.NetcamProxy"] is pm, "module table")
    messages = [
        (lambda: Q.SDKAppReqStart(1, 2, 3, 4),
         "TypeError: SDKAppReqStart() takes at most 3 positional arguments (4 given)"),
        (lambda: Q.SDKInitDevice(1, iHttpPort=2),
         "TypeError: SDKInitDevice() takes exactly 3 positional arguments (1 given)"),
        (lambda: Q.SDKDeleteDevice(pDevHandle=1), "TypeError: SDKDeleteDevice() takes no keyword arguments"),
        (lambda: Q.SDKAppReqStart(**{1: 2}), "TypeError: SDKAppReqStart() keywords must be strings"),
        (lambda: m.SDKIPCReqResponse(1), "TypeError: __init__() takes exactly one argument (2 given)"),
        (lambda: Q.SDKInitDevice(1, b"x", 2),
         "TypeError: Argument 'pcAddress' has incorrect type (expected str, got bytes)"),
        (lambda: Q.SDKInitDevice(1, None, 2), "AttributeError: 'NoneType' object has no attribute 'encode'"),
        (lambda: Q.SDKInitDevice(1, "1.2.3.4\0x", 2), "ValueError: embedded null character"),
        (lambda: pm.NetcamProxy().reqMotorStatus(1, 2),
         "TypeError: reqMotorStatus() takes exactly 4 positional arguments (3 given)"),
    ]
    for call, expected in messages:
        got = refused(call)
        check(got == expected, "%r != %r" % (got, expected))
    for fn in (Q.SDKReqLogin, vars(pm.NetcamProxy)["initDev"], vars(m.SDKIPCReqResponse)["__init__"]):
        check_copies_like_a_python_function(fn)
    check(vars(copy.deepcopy(m.SDKPlayerCallbackContext())) == vars(m.SDKPlayerCallbackContext()), "deepcopy")
    r = m.SDKIPCReqResponse()
    check((r.mReqID, r.mError, r.mRval) == (0, 1, 0), "response defaults")

    answered = threading.Event()
    seen = []
    rid = Q.SDKAppReqStart(lambda d, resp, k, c: (seen.append((resp.mReqID, resp.mError, c)), answered.set()), 5, 1)
    check(answered.wait(10) and seen == [(rid, 0, 5)], "synchronous start answered: %r" % seen)

    def failing(*args):
        raise ValueError("reported, not raised")
    Q.SDKAppReqStop(failing, 0, 1)  # the report goes to stderr
    check(Q.SDKAppReqStart(None, 0, 1) > 0, "requests still work after a failing callback")

    proxy = pm.NetcamProxy()
    handle = proxy.initDev("192.168.1.64", 80)
    check(isinstance(handle, int) and handle != 0, "initDev")
    check(proxy.initDev("not an address", 80) == 0, "initDev refused")
    check(proxy.destroyDev(IPCDevice(handle)) is None and proxy.destroyDev(object()) is None, "destroyDev")
    Q.SDKAppReqStop(None, 0, 1)
    print("ok: CPython %s" % sys.version.split()[0])


if __name__ == "__main__":
    main()
