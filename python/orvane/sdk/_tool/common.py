"""What the device commands share: the ``ADDRESS[:PORT]`` argument, the
credentials, waiting for an answer in a way Ctrl-C gets through, and a
connected device."""

import argparse
import concurrent.futures
import contextlib
import getpass
import ipaddress
import os
import sys
import time
from concurrent.futures import Future
from typing import Any, Iterator, List, NamedTuple, Optional, Tuple

PASSWORD_VARIABLE = "ORVANE_PASSWORD"
DEFAULT_USER = "admin"
# Longest uninterrupted wait of the main thread, so that Ctrl-C gets through
# on every platform (on Windows a lock's wait is not interrupted).
SLICE = 0.25


class UsageError(Exception):
    """A command line that cannot work: exit status 2."""


class Failure(Exception):
    """A failure the message says all about: exit status 1."""


class Terminated(BaseException):
    """SIGTERM (Ctrl-Break on Windows) arrived: stop as for Ctrl-C.

    A BaseException, as KeyboardInterrupt is, so that no ``except Exception``
    on the way swallows it and every ``with`` block still closes."""

    def __init__(self, signum: int) -> None:
        super().__init__(signum)
        self.signum = signum


class Address(NamedTuple):
    host: str
    port: int

    def __str__(self) -> str:
        return "%s:%d" % ("[%s]" % self.host if ":" in self.host else self.host, self.port)


def is_terminal(stream: Any) -> bool:
    """True when `stream` is a terminal (on Windows a console: there the NUL
    device also claims to be a tty)."""
    try:
        if stream is None or not stream.isatty():
            return False
        fileno = stream.fileno()
    except (AttributeError, ValueError, OSError):
        return False
    if sys.platform != "win32":
        return True
    import ctypes
    import msvcrt
    mode = ctypes.c_uint32()
    handle = ctypes.c_void_p(msvcrt.get_osfhandle(fileno))
    return bool(ctypes.WinDLL("kernel32").GetConsoleMode(handle, ctypes.byref(mode)))


def parse_address(text: str) -> Address:
    """``ADDRESS[:PORT]``: ``192.0.2.10``, ``camera.example:8000``,
    ``[2001:db8::30]:8080``; the port is 80 unless given."""
    host, port = text, "80"
    if text.startswith("["):
        end = text.find("]")
        rest = text[end + 1:] if end > 0 else "?"
        if rest and not rest.startswith(":"):
            raise argparse.ArgumentTypeError("%r: an IPv6 address goes in brackets, as in [2001:db8::30]:8080" % text)
        host, port = text[1:end], rest[1:] or "80"
    elif text.count(":") == 1:
        host, port = text.split(":")
    # More than one colon without brackets: an IPv6 address on the default port.
    if not host:
        raise argparse.ArgumentTypeError("%r names no address" % text)
    if not port.isdigit() or not 1 <= int(port) <= 65535:
        raise argparse.ArgumentTypeError("%r: the port must be a number from 1 to 65535" % text)
    return Address(host, int(port))


def wait(future: "Future[Any]", timeout: float, what: str) -> Any:
    """The value of `future`, waiting at most `timeout` seconds in slices."""
    deadline = time.monotonic() + timeout
    while True:
        left = deadline - time.monotonic()
        done, _ = concurrent.futures.wait([future], timeout=max(0.0, min(SLICE, left)))
        if done:
            return future.result(0)
        if left <= 0:
            raise concurrent.futures.TimeoutError("no answer to the %s within %g s" % (what, timeout))


def _same_host(a: str, b: str) -> bool:
    try:
        return ipaddress.ip_address(a) == ipaddress.ip_address(b)
    except ValueError:
        return a.lower() == b.lower()


def fleet() -> List[Any]:
    """The simulated fleet; Failure when there is none or it cannot be read."""
    from ..client import simulated_fleet

    try:
        return simulated_fleet()
    except (OSError, ValueError) as error:
        raise Failure(str(error))


def simulated_entry(address: Address) -> Any:
    """The simulated fleet's device at `address`; UsageError when it has none."""
    for entry in fleet():
        if entry.port == address.port and _same_host(entry.address, address.host):
            return entry
    raise UsageError("%s is not a device of the simulated fleet (`python -m orvane.sdk fleet` lists them)" % (address,))


def credentials(args: argparse.Namespace) -> Tuple[str, str]:
    """(user, password): from the simulated fleet with --simulated, else
    --user and the password from ORVANE_PASSWORD or asked for on the
    terminal. Never from the command line, where other users can read it."""
    if args.simulated:
        entry = simulated_entry(args.address)
        return entry.user, entry.password
    user = args.user or DEFAULT_USER
    password = os.environ.get(PASSWORD_VARIABLE)
    if password is not None:
        return user, password
    if not is_terminal(sys.stdin):
        raise UsageError("no password for %s: set the environment variable %s, or run the command on a terminal "
                         "to be asked for it (--simulated takes the simulator's)" % (user, PASSWORD_VARIABLE))
    return user, getpass.getpass("password of %s at %s: " % (user, args.address))


@contextlib.contextmanager
def connected(args: argparse.Namespace, credentials_: Optional[Tuple[str, str]] = None) -> Iterator[Any]:
    """A session with the device of ``args.address``, logged in and
    connected; everything is closed when the block ends, also by Ctrl-C."""
    from ..client import Session

    user, password = credentials_ or credentials(args)
    with Session() as session, session.device(args.address.host, args.address.port) as device:
        wait(device.login(user, password), args.timeout, "log-in to %s" % device)
        wait(device.connect(), args.timeout, "connect to %s" % device)
        yield device
