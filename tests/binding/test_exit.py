"""A program that ends while the SDK calls back. Once finalisation has begun
the interpreter ends every other thread that wants its lock (on Linux by
unwinding it): an SDK thread running a callable, or returning into one from
a wrapper call. The program still exits with its own status, every time.

Each scenario runs in many fresh interpreters, a few at a time, since the
moment the threads are ended differs from run to run."""

import concurrent.futures
import textwrap

import pytest

from support.children import run_python

CHILDREN = 30
AT_ONCE = 8
STATUS = 37

PREAMBLE = """
    import json, os, sys, threading, time
    from orvane.sdk.QZOpenNative import QZOpenNative as Q, SDKPlayerCallbackContext
    import orvane.sdk.QZOpenNative as mod
    assert Q.SDKAppReqStart() > 0

    def device():
        h = Q.SDKCreateDevice()
        assert Q.SDKInitDevice(h, "10.1.2.3", 8080) == 0
        return h

    def spin(*args):
        while True:
            sum(range(100))

    class AtFinalisation(object):
        # Gives up the lock for a while once finalisation has begun: CPython
        # 3.6 ends a thread only once it has the lock again. Left in a cycle
        # just before the end, it is finalised by the collection that
        # finalisation starts with.
        def __del__(self, sleep=time.sleep):
            sleep(0.2)
"""

ENDING = """
finalised_at_exit = AtFinalisation()
finalised_at_exit.cycle = finalised_at_exit
del finalised_at_exit
sys.exit(%d)
""" % STATUS

SCENARIOS = {
    # The interpreter ends the callback's thread inside the callable.
    "a callback runs Python": """
        running = threading.Event()
        def busy(*args):
            running.set()
            spin()
        assert Q.SDKReqConnectDev(device(), busy, 0) > 0
        assert running.wait(20)
    """,
    # The thread is ended while the binding drops what the callable
    # returned, inside that object's finalizer.
    "a callback's result is finalised": """
        running = threading.Event()
        class Busy(object):
            def __del__(self):
                running.set()
                spin()
        assert Q.SDKReqConnectDev(device(), lambda *args: Busy(), 0) > 0
        assert running.wait(20)
    """,
    # One callback waits in SDKDeleteDevice for the other's to return; when
    # the other's thread is ended, the delete returns into the wrapper on a
    # thread that is then ended too.
    "a callback waits in SDKDeleteDevice for another": """
        a, b = device(), device()
        spinning, deleting = threading.Event(), threading.Event()
        def busy(*args):
            spinning.set()
            spin()
        def delete_b(*args):
            assert spinning.wait(20)
            deleting.set()
            Q.SDKDeleteDevice(b)
        assert Q.SDKReqConnectDev(b, busy, 0) > 0
        assert Q.SDKReqConnectDev(a, delete_b, 0) > 0
        assert deleting.wait(20)
    """,
    # Four players streaming at 100 frames a second into callables that work
    # longer than the interpreter's switch interval, and the app context
    # stopped as its documentation says: at exit, asynchronously. Frames
    # already being delivered still run when the stop has returned.
    "players stream, the app is stopped asynchronously": """
        from support.simsdk import Simulator
        Simulator(mod.__DLL_PATH__).lib.QZSim_SetFrameRate(100)
        cam = json.load(open(os.path.join(mod.__DLL_DIR__, "fleet.json")))["devices"][0]
        dome = device()
        assert Q.SDKInitDevice(dome, cam["address"], cam["port"]) == 0
        logged = threading.Event()
        assert Q.SDKReqLogin(dome, lambda *a: logged.set(), 0, cam["user"], cam["password"]) > 0
        assert logged.wait(20)
        streaming = threading.Semaphore(0)
        for n in range(4):
            ctx = SDKPlayerCallbackContext()
            def on_data(handle, data, length, seen=[]):
                if not seen:
                    seen.append(1)
                    streaming.release()
                sum(range(1000000))
            ctx.ReceiveDataCallback = on_data
            ctx.PlayTimeCallback = lambda handle, t: sum(range(1000000))
            assert Q.SDKPlayerStartPreview(Q.SDKCreatePlayer(ctx), dome, 0, 0, None) == 0
        for n in range(4):
            assert streaming.acquire(timeout=20)
        assert Q.SDKAppReqStop() >= 0
    """,
}


def run_children(body, count):
    """Runs `body` after the preamble in `count` fresh interpreters, each
    ending with sys.exit(STATUS); their results."""
    code = textwrap.dedent(PREAMBLE) + textwrap.dedent(body) + ENDING
    with concurrent.futures.ThreadPoolExecutor(AT_ONCE) as pool:
        return list(pool.map(lambda _: run_python(code), range(count)))


@pytest.mark.parametrize("scenario", sorted(SCENARIOS))
def test_program_ends_with_its_own_status(scenario):
    children = run_children(SCENARIOS[scenario], CHILDREN)
    failed = [c for c in children if c.returncode != STATUS]
    assert not failed, "%d of %d children ended with %s; the first one's output:\n%s" % (
        len(failed), CHILDREN, sorted(set(c.returncode for c in failed)), failed[0].stdout + failed[0].stderr)
