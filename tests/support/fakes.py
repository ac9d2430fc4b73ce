"""A stand-in for the SDK library object, which logs what the wrappers
declare on its functions and how they call them."""


class FakeFunction(object):
    """Stands in for an SDK function: logs declarations and calls, and
    returns what its library's `_result` holds at the time of the call."""

    def __init__(self, lib, name):
        object.__setattr__(self, "_lib", lib)
        object.__setattr__(self, "_name", name)

    def __setattr__(self, key, value):
        self._lib.log.append((self._name, key, value))
        object.__setattr__(self, key, value)

    def __call__(self, *args):
        self._lib.log.append((self._name, "call", args))
        return self._lib._result


class FakeLib(object):
    def __init__(self, lacking=(), result=0):
        self.log, self._lacking, self._result, self._functions = [], lacking, result, {}

    def __getattr__(self, name):
        if name.startswith("_") or name in self._lacking:
            raise AttributeError(name)
        return self._functions.setdefault(name, FakeFunction(self, name))
