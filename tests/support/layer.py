"""Waiting on the layer orvane.sdk.client: its futures' failures, its
threads, and conditions its threads bring about."""

import threading
import time

import pytest

from orvane.sdk.client import SDKError

WAIT = 20  # seconds: the longest any test waits for the simulator


def wait_until(predicate, timeout=WAIT):
    """Waits until `predicate()` holds, checking it every few milliseconds."""
    pause = threading.Event()
    deadline = time.monotonic() + timeout
    while not predicate():
        assert time.monotonic() < deadline, "condition not met in time"
        pause.wait(0.005)


def layer_threads():
    return [t for t in threading.enumerate() if t.name.startswith("orvane-client")]


def failure(future):
    """The SDKError a future failed with."""
    with pytest.raises(SDKError) as caught:
        future.result(WAIT)
    return caught.value
