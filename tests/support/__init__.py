"""What the suite's folders share: where the package under test is, child
interpreters, callbacks from the SDK, stand-ins for the SDK library, the
simulator's inspection interface, the player's events and the recordings'
checks. Imported as `support.<module>`; the fixtures are in the conftest.py
files."""
