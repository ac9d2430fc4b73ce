"""Fixtures of the binding's own tests."""

import pytest

from support.fakes import FakeLib


@pytest.fixture
def fake_lib(Q, monkeypatch):
    """A stand-in for the SDK library, in place of the class's own."""
    lib = FakeLib()
    monkeypatch.setattr(Q, "_QZOpenNative__lib", lib)
    return lib
