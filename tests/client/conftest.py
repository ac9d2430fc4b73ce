"""Fixtures of the client layer's tests: a session, and the dome logged in."""

import pytest

from support.layer import WAIT, layer_threads

from orvane.sdk.client import Session


@pytest.fixture
def session(sim):
    """A session; afterwards nothing of the layer or the simulator is left running."""
    devices, players = sim.devices(), sim.players()
    with Session() as s:
        yield s
    assert (sim.threads(), sim.devices(), sim.players()) == (0, devices, players)
    assert layer_threads() == []


@pytest.fixture
def dome(session, fleet):
    """The speed dome, logged in."""
    entry = fleet["dome"]
    with session.device(entry["address"], entry["port"]) as device:
        device.login(entry["user"], entry["password"]).result(WAIT)
        yield device
