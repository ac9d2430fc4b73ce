"""Shared fixtures: the package under test, the binding module and the
simulator behind it, the fleet's devices, and player contexts. The package
comes first on sys.path (see support/paths.py), and this folder too, so that
every test imports the helpers as `support.<module>`."""

import json
import os
import shutil
import signal
import sys

import pytest

# A run started in the background by a shell without job control inherits
# Ctrl-C ignored, and so would every child it starts; the tests of Ctrl-C need
# it delivered as at a terminal (a handler of Python's own is reset to the
# default across exec).
if signal.getsignal(signal.SIGINT) is signal.SIG_IGN:
    signal.signal(signal.SIGINT, signal.default_int_handler)

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from support.paths import INSTALLED, STAGE  # noqa: E402

if not INSTALLED:
    sys.path.insert(0, STAGE)

from support.callbacks import answer_of  # noqa: E402
from support.player_events import Events  # noqa: E402
from support.simsdk import Simulator  # noqa: E402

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


@pytest.fixture
def package_copy(tmp_path):
    """A private copy of the package tree orvane, for tests that change
    files; the folder that holds it goes first on PYTHONPATH."""
    dest = tmp_path / "stage"
    shutil.copytree(os.path.join(STAGE, "orvane"), str(dest / "orvane"), symlinks=True,
                    ignore=shutil.ignore_patterns("__pycache__"))
    return dest
