"""A program that ends while the SDK calls back. Once finalisation has begun
the interpreter ends every other thread that wants its lock (on Linux by
unwinding it): an SDK thread running a callable, or returning into one from
a wrapper call. The program still exits with its own status, every time.

Windows ends such a thread without unwinding it; an SDK call that the
program makes later, from a finalizer or an atexit handler, still returns
rather than waiting for the callback that thread was in.

Each scenario runs in many fresh interpreters, a few at a time, since the
moment the threads are ended differs from run to run."""

import concurrent.futures
import subprocess
import textwrap

import pytest

from support.children import run_python

CHILDREN = 30
AT_ONCE = 8
STATUS = 37
BOUND = 60  # seconds a child may take before it counts as hung
RETURNED = "returned from the SDK"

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

    def busy_request(dev):
        # A request of `dev` whose callback runs Python for good, once it runs.
        running = threading.Event()
        def busy(*args):
            running.set()
            spin()
        assert Q.SDKReqConnectDev(dev, busy, 0) > 0
        assert running.wait(20)

    def stream(dev, players):
        # Players streaming at 100 frames a second into callables that work
        # longer than the interpreter's switch interval; once each has had
        # a frame, their handles.
        from support.simsdk import Simulator
        Simulator(mod.__DLL_PATH__).lib.QZSim_SetFrameRate(100)
        streaming = threading.Semaphore(0)
        handles = []
        for n in range(players):
            ctx = SDKPlayerCallbackContext()
            def on_data(handle, data, length, seen=[]):
                if not seen:
                    seen.append(1)
                    streaming.release()
                sum(range(1000000))
            ctx.ReceiveDataCallback = on_data
            ctx.PlayTimeCallback = lambda handle, t: sum(range(1000000))
            handles.append(Q.SDKCreatePlayer(ctx))
            assert Q.SDKPlayerStartPreview(handles[-1], dev, 0, 0, None) == 0
        for n in range(players):
            assert streaming.acquire(timeout=20)
        return handles

    def dome():
        cam = json.load(open(os.path.join(mod.__DLL_DIR__, "fleet.json")))["devices"][0]
        h = device()
        assert Q.SDKInitDevice(h, cam["address"], cam["port"]) == 0
        logged = threading.Event()
        assert Q.SDKReqLogin(h, lambda *a: logged.set(), 0, cam["user"], cam["password"]) > 0
        assert logged.wait(20)
        return h

    def returned():
        os.write(1, b"%s\\n")

    class AtFinalisation(object):
        # Gives up the lock for a while once finalisation has begun: CPython
        # 3.6 ends a thread only once it has the lock again. Then it calls
        # the scenario's at_finalisation(), if it has one. Left in a cycle
        # just before the end, it is finalised by the collection that
        # finalisation starts with.
        def __del__(self, sleep=time.sleep):
            sleep(0.2)
            if self.then:
                self.then()
""" % RETURNED

ENDING = """
finalised_at_exit = AtFinalisation()
finalised_at_exit.then = globals().get("at_finalisation")
finalised_at_exit.cycle = finalised_at_exit
del finalised_at_exit
sys.exit(%d)
""" % STATUS

SCENARIOS = {
    # The interpreter ends the callback's thread inside the callable.
    "a callback runs Python": """
        busy_request(device())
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
    # Four players streaming, and the app context stopped as its
    # documentation says: at exit, asynchronously. Frames already being
    # delivered still run when the stop has returned.
    "players stream, the app is stopped asynchronously": """
        stream(dome(), 4)
        assert Q.SDKAppReqStop() >= 0
    """,
}

# Scenarios in which the program calls the SDK once more at exit, each
# printing RETURNED when that call has returned: a call that waits for a
# callback whose thread the interpreter has ended must not wait for good.
CALLS_AT_EXIT = {
    # The delete waits for the callback of its device's request.
    "a finalizer deletes the device whose callback ran Python": """
        dev = device()
        busy_request(dev)
        def at_finalisation():
            Q.SDKDeleteDevice(dev)
            returned()
    """,
    # Each delete waits for its player's frame; the stop for every worker.
    "a finalizer deletes streaming players and stops the app synchronously": """
        cam = dome()
        players = stream(cam, 2)
        def at_finalisation():
            for p in players:
                Q.SDKDeletePlayer(p)
            Q.SDKDeleteDevice(cam)
            Q.SDKAppReqStop(None, 0, 1)
            returned()
    """,
    # At exit as documented, while frames arrive; the finalizer then stops
    # the app once more, synchronously.
    "an atexit handler deletes a streaming device and stops the app": """
        import atexit
        cam = dome()
        stream(cam, 2)
        def at_exit():
            Q.SDKDeleteDevice(cam)
            assert Q.SDKAppReqStop() >= 0
        atexit.register(at_exit)
        def at_finalisation():
            Q.SDKAppReqStop(None, 0, 1)
            returned()
    """,
}


def run_child(code):
    """The result of one child; one that has not ended within BOUND seconds
    is killed, and its result has the returncode "hung"."""
    try:
        return run_python(code, timeout=BOUND)
    except subprocess.TimeoutExpired as hung:
        def text(out):
            return out.decode(errors="replace") if isinstance(out, bytes) else out or ""
        return subprocess.CompletedProcess(hung.cmd, "hung", text(hung.stdout), text(hung.stderr))


def run_children(body, count):
    """Runs `body` after the preamble in `count` fresh interpreters, each
    ending with sys.exit(STATUS); their results."""
    code = textwrap.dedent(PREAMBLE) + textwrap.dedent(body) + ENDING
    with concurrent.futures.ThreadPoolExecutor(AT_ONCE) as pool:
        return list(pool.map(lambda _: run_child(code), range(count)))


def check_children(body, must_print=None):
    children = run_children(body, CHILDREN)
    failed = [c for c in children if c.returncode != STATUS or (must_print and must_print not in c.stdout)]
    assert not failed, "%d of %d children ended with %s; the first one's output:\n%s" % (
        len(failed), CHILDREN, sorted(set(str(c.returncode) for c in failed)), failed[0].stdout + failed[0].stderr)


@pytest.mark.parametrize("scenario", sorted(SCENARIOS))
def test_program_ends_with_its_own_status(scenario):
    check_children(SCENARIOS[scenario])


@pytest.mark.parametrize("scenario", sorted(CALLS_AT_EXIT))
def test_sdk_call_at_exit_returns(scenario):
    check_children(CALLS_AT_EXIT[scenario], must_print=RETURNED)
