"""Shared fixtures: the package under test, the binding module and the
simulator behind it.

The package is the staged tree of a build folder (QZ_STAGE_DIR, by default
build/python), put first on sys.path; or, with QZ_PACKAGE=installed, the one
the interpreter imports as it is (installed from the wheels), which must not
come from the source tree."""

import json
import os
import shutil
import signal
import subprocess
import sys
import textwrap

import threading

import pytest

# A run started in the background by a shell without job control inherits
# Ctrl-C ignored, and so would every child it starts; the tests of Ctrl-C need
# it delivered as at a terminal (a handler of Python's own is reset to the
# default across exec).
if signal.getsignal(signal.SIGINT) is signal.SIG_IGN:
    signal.signal(signal.SIGINT, signal.default_int_handler)

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
INSTALLED = os.environ.get("QZ_PACKAGE", "staged") == "installed"


def _installed_package_root():
    """The folder holding the package orvane that the interpreter imports."""
    import importlib.util
    spec = importlib.util.find_spec("orvane")
    if spec is None or not spec.submodule_search_locations:
        raise RuntimeError("QZ_PACKAGE=installed, but %s imports no package orvane" % sys.executable)
    root = os.path.dirname(os.path.abspath(list(spec.submodule_search_locations)[0]))
    if os.path.normcase(root + os.sep).startswith(os.path.normcase(ROOT + os.sep)):
        raise RuntimeError("QZ_PACKAGE=installed, but orvane comes from the source tree (%s)" % root)
    return root


if INSTALLED:
    STAGE = _installed_package_root()  # the folder that holds orvane/, as for a staged tree
else:
    STAGE = os.path.abspath(os.environ.get("QZ_STAGE_DIR", os.path.join(ROOT, "build", "python")))
    if not os.path.isdir(os.path.join(STAGE, "orvane", "sdk")):
        raise RuntimeError("no staged package in %s: build the project first (see README)" % STAGE)
    sys.path.insert(0, STAGE)
sys.path.insert(0, HERE)

from fakes import FakeLib  # noqa: E402
from player_events import Events  # noqa: E402
from simsdk import Simulator  # noqa: E402

import orvane.sdk.QZOpenNative as native_module  # noqa: E402

_sim = Simulator(native_module.__DLL_PATH__)


@pytest.fixture(scope="session")
def mod():
    """The binding module."""
    return native_module


@pytest.fixture(scope="session")
def Q():
    """The class QZOpenNative."""
    return native_module.QZOpenNative


@pytest.fixture
def sim():
    """The simulator, with its records and settings reset around each test."""
    _sim.reset()
    yield _sim
    _sim.wait_idle()
    _sim.reset()


@pytest.fixture
def app(Q, sim):
    """A started app context, stopped (synchronously) afterwards."""
    assert Q.SDKAppReqStart() >= 0
    yield
    Q.SDKAppReqStop(None, 0, 1)


@pytest.fixture(scope="session")
def fleet(mod):
    """Devices of the simulator's fleet file, by role."""
    with open(os.path.join(mod.__DLL_DIR__, "fleet.json")) as f:
        devices = json.load(f)["devices"]
    return {
        "dome": next(d for d in devices if d["capabilities"]["ptz"]),
        "fixed": next(d for d in devices if not d["capabilities"]["motor"] and d["type"] == "ipc"),
        "nvr": next(d for d in devices if d["type"] == "nvr"),
    }


def answer_of(send, timeout=10):
    """Sends a request with send(callback) and returns its response record."""
    done, got = threading.Event(), []

    def callback(device, response, kind, context):
        got.append(response)
        done.set()

    assert send(callback) > 0
    assert done.wait(timeout), "no answer"
    return got[0]


@pytest.fixture
def devices(Q, app, fleet):
    """Makes devices initialised to a fleet entry (the dome unless told
    otherwise) or to another address, logged in unless `login` is false;
    they are deleted afterwards."""
    made = []

    def make(role="dome", address=None, port=80, login=True):
        entry = fleet[role]
        h = Q.SDKCreateDevice()
        made.append(h)
        assert Q.SDKInitDevice(h, address or entry["address"], port if address else entry["port"]) == 0
        if login:
            response = answer_of(lambda cb: Q.SDKReqLogin(h, cb, 0, entry["user"], entry["password"]))
            assert response.mError == Q.IPC_EC_OK
        return h
    yield make
    for h in made:
        Q.SDKDeleteDevice(h)


@pytest.fixture
def events(mod):
    """A player context noting every event."""
    return Events(mod)


@pytest.fixture
def restore_slots(Q):
    """Puts the request callback slots back as they were."""
    names = [n for n in vars(Q) if n.startswith("_QZOpenNative__SDK") and n.endswith("Callback")]
    saved = {n: getattr(Q, n) for n in names}
    yield
    for n, v in saved.items():
        setattr(Q, n, v)


def run_python(code, env=None, cwd=None, options=(), timeout=120):
    """Runs `code` in a fresh interpreter (started with the interpreter
    `options`) with the package under test importable; returns the
    CompletedProcess (stdout and stderr as text). A child still running
    after `timeout` seconds is killed, and TimeoutExpired raised."""
    full_env = dict(os.environ)
    # the installed package's folder too, for interpreters started without
    # the site module (-S)
    full_env["PYTHONPATH"] = os.pathsep.join([STAGE, HERE])
    if env:
        full_env.update(env)
    full_env = {k: v for k, v in full_env.items() if v is not None}
    return subprocess.run([sys.executable] + list(options) + ["-c", textwrap.dedent(code)], env=full_env, cwd=cwd,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True,
                          timeout=timeout)


def exec_on_another_module(module):
    """Imports `module` in a fresh interpreter and runs its initialisation
    once more on a different module object; returns what that raised."""
    out = run_python("""
        import ctypes, importlib, types
        m = importlib.import_module(%r)
        api = ctypes.pythonapi
        api.PyModule_GetDef.restype = ctypes.c_void_p
        api.PyModule_GetDef.argtypes = [ctypes.py_object]
        api.PyModule_ExecDef.argtypes = [ctypes.py_object, ctypes.c_void_p]
        try:
            api.PyModule_ExecDef(types.ModuleType("another"), api.PyModule_GetDef(m))
        except Exception as e:
            print("%%s: %%s" %% (type(e).__name__, e))
    """ % module)
    assert out.returncode == 0, out.stderr
    return out.stdout.strip()


CTYPES_MESSAGE = "Exception ignored on calling ctypes callback function"


class CallbackError(object):
    """An exception that a callable called by the SDK raised, as the
    interpreter reported it: through sys.unraisablehook from 3.8, and before
    that through sys.excepthook (ctypes uses PyErr_Print) with a frame naming
    ctypes' own source ahead of the callable's frames."""

    def __init__(self, exc_type, message=None, obj=None, tb=None):
        self.exc_type, self.message, self.object = exc_type, message, obj
        self.frames = []  # (file name, code object); the traceback itself is not kept
        while tb is not None:
            self.frames.append((tb.tb_frame.f_code.co_filename, tb.tb_frame.f_code))
            tb = tb.tb_next

    def comes_from(self, callable):
        """True when the report names `callable` as ctypes would."""
        if sys.version_info >= (3, 13):  # the callable only in the message
            return self.object is None and self.message == "%s %r" % (CTYPES_MESSAGE, callable)
        if sys.version_info >= (3, 8):
            return self.object is callable and self.message == CTYPES_MESSAGE
        return (len(self.frames) >= 2 and self.frames[0][0] == "_ctypes/callbacks.c"
                and self.frames[1][1] is callable.__code__)


def catch_callback_errors(monkeypatch):
    """Returns a list that collects the CallbackError reports from now on.
    Called in the test body: pytest puts its own unraisable hook in place
    for the call phase, after the fixtures are set up."""
    reports = []
    if sys.version_info >= (3, 8):
        monkeypatch.setattr(sys, "unraisablehook",
                            lambda u: reports.append(CallbackError(u.exc_type, u.err_msg, u.object)))
    else:
        monkeypatch.setattr(sys, "excepthook", lambda t, v, tb: reports.append(CallbackError(t, tb=tb)))
    return reports


@pytest.fixture
def package_copy(tmp_path):
    """A private copy of the package tree orvane, for tests that change
    files; the folder that holds it goes first on PYTHONPATH."""
    dest = tmp_path / "stage"
    shutil.copytree(os.path.join(STAGE, "orvane"), str(dest / "orvane"), symlinks=True,
                    ignore=shutil.ignore_patterns("__pycache__"))
    return dest


@pytest.fixture
def fake_lib(Q, monkeypatch):
    lib = FakeLib()
    monkeypatch.setattr(Q, "_QZOpenNative__lib", lib)
    return lib
