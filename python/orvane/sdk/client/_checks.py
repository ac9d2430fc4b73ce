"""The checks of the arguments the layer hands to the SDK, made before any SDK
call: a value the SDK's C types would wrap or truncate, or one outside what
the SDK documents, fails here with the parameter's name and the value."""

import math
import numbers
import operator
import os
from typing import Any, Iterable, Optional

INT32_MIN, INT32_MAX = -2 ** 31, 2 ** 31 - 1
INT64_MIN, INT64_MAX = -2 ** 63, 2 ** 63 - 1


def _shown(value: Any) -> str:
    text = repr(value)
    return text if len(text) <= 60 else text[:57] + "..."


def integer(name: str, value: Any, low: int = INT32_MIN, high: int = INT32_MAX) -> int:
    """`value` as an int within [low, high]: anything with ``__index__`` (a
    NumPy integer too) but not a bool; TypeError or ValueError naming `name`."""
    if isinstance(value, bool):
        raise TypeError("%s must be an integer, not bool (%r)" % (name, value))
    try:
        number = operator.index(value)
    except TypeError:
        raise TypeError("%s must be an integer, not %s (%s)" % (name, type(value).__name__, _shown(value))) from None
    if not low <= number <= high:
        raise ValueError("%s must be from %d to %d, not %d" % (name, low, high, number))
    return number


def seconds(name: str, value: Any) -> float:
    """`value` as a finite number of seconds, 0 or more (not a bool)."""
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError("%s must be a number of seconds, not %s (%s)" % (name, type(value).__name__, _shown(value)))
    number = float(value)
    if not (math.isfinite(number) and number >= 0):
        raise ValueError("%s must be 0 or more seconds, not %r" % (name, number))
    return number


def one_of(name: str, value: Any, allowed: Iterable[int]) -> int:
    """`value` as an int that is one of `allowed` (members of a code family,
    whose names the message lists)."""
    number = integer(name, value)
    choices = list(allowed)
    if number not in choices:
        raise ValueError("%s must be %s, not %d" % (name, " or ".join(_label(c) for c in choices), number))
    return number


def _label(choice: int) -> str:
    family = type(choice)
    return "%d" % choice if family is int else "%s.%s (%d)" % (family.__name__, getattr(choice, "name"), choice)


def text(name: str, value: Any) -> str:
    """`value` as a plain str (the binding takes no subclass) that UTF-8 can
    encode and that holds no NUL; the message never shows the text itself
    (it may be a password)."""
    if not isinstance(value, str):
        raise TypeError("%s must be str, not %s" % (name, type(value).__name__))
    return _encodable(name, str(value))


def path(name: str, value: Any) -> str:
    """A file path (str, bytes or os.PathLike) as the str the binding encodes
    as UTF-8: a bytes path must be UTF-8."""
    try:
        raw = os.fspath(value)
    except TypeError:
        raise TypeError("%s must be a path (str, bytes or os.PathLike), not %s"
                        % (name, type(value).__name__)) from None
    if isinstance(raw, bytes):
        try:
            raw = raw.decode("utf-8")
        except UnicodeDecodeError as e:
            raise ValueError("%s must be UTF-8 when given as bytes: %s holds %r at byte %d"
                             % (name, _shown(value), raw[e.start:e.end], e.start)) from None
        return _encodable(name, raw)
    return _encodable(name, str(raw), raw)


def _encodable(name: str, value: str, shown: Optional[str] = None) -> str:
    """`value` when UTF-8 encodes it and it holds no NUL; the message shows
    the value only where it is given as `shown` (a path, not a password)."""
    where = "" if shown is None else ": " + _shown(shown)
    try:
        value.encode("utf-8")
    except UnicodeEncodeError as e:
        raise ValueError("%s cannot be encoded as UTF-8 (a lone surrogate at position %d)%s"
                         % (name, e.start, where)) from None
    if "\0" in value:
        raise ValueError("%s must not contain a NUL character%s" % (name, where))
    return value
