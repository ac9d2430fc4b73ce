"""Sessions, devices, and what a device's latest connect fetched."""

import atexit
import ctypes
import functools
import logging
import threading
import time
from concurrent.futures import Future
from typing import Any, Callable, List, Optional, Tuple, TypeVar, cast

from ..QZOpenNative import QZOpenNative as _Q
from . import _checks
from ._codes import ClosedError, Code, DeviceType, ErrorCode, ListType, SDKError, SDKTimeoutError, _check, _member
from ._players import Player, _PlayerCore
from ._runtime import (SESSION_TIMEOUT, Deadline, Timeout, _Closing, _Core, _Default, _log, _nothing, _on_answer,
                       _Request, _forwarded, _runtime, _same, _timeout_arg, _watch)

T = TypeVar("T")

# What a request needs of the device's state, for the hint of a rejection.
_NEEDS_NOTHING, _NEEDS_LOGIN, _NEEDS_CONNECT = 0, 1, 2

# The list types a capability test takes (INVALID is the SDK's marker for none).
_LIST_TYPES = [member for member in ListType if member != ListType.INVALID]


def _text(address: Optional[int]) -> Optional[str]:
    return None if not address else ctypes.string_at(address).decode("utf-8", "replace")


class _SessionCore(_Core):
    def __init__(self, timeout: Optional[float]) -> None:
        super().__init__(None, threading.Lock())
        self.timeout = timeout

    def __repr__(self) -> str:
        return "<Session%s>" % (" closed" if self.closed else "")

    def _end(self, inherited: bool) -> None:
        _runtime.release(self)


class Session(_Closing):
    """A share of the process's app context.

    Creating the first session of the process starts the app context (and
    raises :class:`SDKError` when that fails); closing the last one stops it.
    Closing a session closes the devices it made, whose requests in flight
    fail with ``IPC_EC_CANCELED``. Use it as a context manager; a session
    dropped unclosed is closed too, with a :class:`ResourceWarning`.

    `timeout` bounds every request of the session's devices, in seconds
    (None: no limit); a request's own `timeout` argument overrides it. A
    request without an answer in time fails with :class:`SDKTimeoutError`,
    and its late answer is dropped."""

    def __init__(self, timeout: Optional[float] = 30.0) -> None:
        core = _SessionCore(_timeout_arg("timeout", timeout))
        _runtime.acquire(core)
        self._core = core
        _watch(self, core)

    def __repr__(self) -> str:
        return repr(self._core)

    @property
    def timeout(self) -> Optional[float]:
        """The time a request of the session's devices waits for its answer."""
        return self._core.timeout

    def device(self, address: str, port: int = 80) -> "Device":
        """A new device context bound to `address` (IPv4, IPv6 or host name)
        and HTTP `port` (1 to 65535); :class:`SDKError` when the SDK refuses
        them, TypeError or ValueError for a wrong argument."""
        core = self._core
        with core.lock:
            if core.closing:
                raise ClosedError("a device of the session", "the session")
            device = Device(self, address, port)
            core.children[device._core] = None
        return device

    def close(self) -> None:
        """Closes the session's devices, then gives up its share of the app
        context. A close that was interrupted (Ctrl-C) is finished by the next."""
        self._core.close()


class _DeviceCore(_Core):
    """A device context's handle; its lock orders every use of the handle with the delete."""

    def __init__(self, session: _SessionCore, address: str, port: int) -> None:
        super().__init__(session, threading.RLock())
        self.address = address
        self.port = port
        self.text = "%s:%d" % ("[%s]" % address if ":" in address else address, port)
        self.timeout = session.timeout
        # What the latest answers said of the device's log-in session.
        self.logged_in = False
        self.connected = False
        handle = _Q.SDKCreateDevice()
        if not handle:
            raise SDKError("creating a device context", ErrorCode.GENERAL)
        self.handle = handle  # type: int  # 0 once deleted
        try:
            _check("setting up %s" % self, _Q.SDKInitDevice(handle, address, port))
        except BaseException:
            _Q.SDKDeleteDevice(handle)
            raise

    def __str__(self) -> str:
        return self.text

    def __repr__(self) -> str:
        return "<Device %s%s>" % (self.text, " closed" if self.closed else "")

    def use(self, what: str, call: Callable[..., T], *args: Any) -> T:
        """`call(handle, *args)`, never while another thread deletes the device."""
        with self.lock:
            if not self.handle or _runtime.inherited(self.generation):
                raise ClosedError(what, "device %s" % self)
            return call(self.handle, *args)

    def request(self, what: str, convert: Callable[[int], Any], send: Callable[..., int], args: Tuple[Any, ...],
                timeout: Timeout, needs: int = _NEEDS_LOGIN,
                on_ok: Optional[Callable[[], None]] = None) -> "Future[Any]":
        limit = self.timeout if isinstance(timeout, _Default) else _timeout_arg("timeout", timeout)
        debug = _log.isEnabledFor(logging.DEBUG)
        # Registered before the SDK call: the answer may come before it returns.
        if debug:
            request = self.logged_request(what, convert, needs, on_ok)
        else:
            request = _Request(what, convert if on_ok is None else _after(on_ok, convert), self, _FAILURES[needs])
        key = _runtime.register(request, limit)
        try:
            with self.lock:  # as use() does
                if not self.handle or _runtime.inherited(self.generation):
                    raise ClosedError(what, "device %s" % self)
                result = send(self.handle, _on_answer, key, *args)
        except BaseException:
            _runtime.take(key)
            raise
        if result < 0 and _runtime.take(key) is not None:
            if debug:
                _log.debug("%s: refused, %d", what, result)
            raise SDKError(what, result, hint=self.hint(result, needs))
        if debug:
            _log.debug("%s: sent, request %d", what, result)
        return request.future

    def logged_request(self, what: str, convert: Callable[[int], Any], needs: int,
                       on_ok: Optional[Callable[[], None]]) -> _Request:
        """A request whose answer is logged with the time it took."""
        sent = time.monotonic()
        answer = convert if on_ok is None else _after(on_ok, convert)

        def answered(value: int) -> Any:
            result = answer(value)
            _log.debug("%s: OK (%r) after %.1f ms", what, result, (time.monotonic() - sent) * 1e3)
            return result

        def failed(core: "_DeviceCore", what: str, code: int) -> SDKError:
            error = core.failure(what, code, needs)
            _log.debug("%s: %s (%d) after %.1f ms", what, error.name, code, (time.monotonic() - sent) * 1e3)
            return error
        return _Request(what, answered, self, failed)

    def failure(self, what: str, code: int, needs: int) -> SDKError:
        return SDKError(what, code, hint=self.hint(code, needs))

    def hint(self, code: int, needs: int) -> Optional[str]:
        """What to do about a rejection, from what the layer knows of the
        device's state (None where it knows nothing)."""
        if code != ErrorCode.REJECTED or needs == _NEEDS_NOTHING:
            return None
        return self.state_hint(needs)

    def state_hint(self, needs: int = _NEEDS_LOGIN) -> Optional[str]:
        if not self.logged_in:
            return "log in first"
        if needs == _NEEDS_CONNECT and not self.connected:
            return "connect first"
        return None

    def on_login(self) -> None:
        self.logged_in = True

    def on_connect(self) -> None:
        self.connected = True

    def _end(self, inherited: bool) -> None:
        with self.lock:
            handle, self.handle = self.handle, 0
            if handle and not inherited:
                _Q.SDKDeleteDevice(handle)
        _runtime.cancel(self)


class Device(_Closing):
    """A device context of the SDK, made by :meth:`Session.device`; it keeps
    the session open.

    Requests return futures: the value of a successful answer, or
    :class:`SDKError` with the answer's code; each takes a `timeout` (by
    default the session's, see :class:`Session`). A call that the SDK
    refuses at once raises :class:`SDKError`. Closing the device (or leaving
    its ``with`` block) closes its players and deletes the context; its
    requests still in flight then fail with ``IPC_EC_CANCELED``. Motor
    requests take the channel last: -1 is the camera itself, 0 or more a
    recorder's channel."""

    def __init__(self, session: Session, address: str, port: int) -> None:
        self._session = session
        self._core = _DeviceCore(session._core, _checks.text("address", address),
                                 _checks.integer("port", port, 1, 65535))
        _watch(self, self._core)

    address = cast(str, _forwarded("_core", "address", "The device's address, as given."))
    port = cast(int, _forwarded("_core", "port", "The device's HTTP port."))
    _handle = cast(int, _forwarded("_core", "handle", "The SDK's device handle (0 once deleted)."))

    def __str__(self) -> str:
        core = getattr(self, "_core", None)  # None on a device whose construction failed
        return "?:?" if core is None else core.text

    def __repr__(self) -> str:
        core = getattr(self, "_core", None)
        return "<Device ?:?>" if core is None else repr(core)

    # ---- requests

    def login(self, user: str, password: str, timeout: Timeout = SESSION_TIMEOUT) -> "Future[None]":
        """Logs in; a new log-in session begins (and the one before ends)."""
        user, password = _checks.text("user", user), _checks.text("password", password)
        core = self._core
        core.logged_in = core.connected = False
        return self._request("login to %s" % self, _nothing, _Q.SDKReqLogin, user, password, timeout=timeout,
                             needs=_NEEDS_NOTHING, on_ok=core.on_login)

    def connect(self, timeout: Timeout = SESSION_TIMEOUT) -> "Future[None]":
        """Fetches the device's attributes and capabilities (see :attr:`info`)."""
        return self._request("connect to %s" % self, _nothing, _Q.SDKReqConnectDev, timeout=timeout,
                             on_ok=self._core.on_connect)

    def video_port(self, timeout: Timeout = SESSION_TIMEOUT) -> "Future[int]":
        """Asks the device for the port its video uses."""
        return self._request("video port of %s" % self, _same, _Q.SDKReqGetVideoPort, timeout=timeout)

    def client_id(self, timeout: Timeout = SESSION_TIMEOUT) -> "Future[int]":
        """Asks for the log-in session's client ID (playback takes it)."""
        return self._request("client ID of %s" % self, _same, _Q.SDKReqGetClientID, timeout=timeout)

    def motor_status(self, channel: int = -1, timeout: Timeout = SESSION_TIMEOUT) -> "Future[int]":
        """The motors that move now, as bits (0: none moves)."""
        channel = _channel(channel)
        return self._motor("motor status of %s" % self._on(channel), _same, _Q.SDKReqMotorStatus, channel,
                           timeout=timeout)

    def move_to(self, pan: int, tilt: int, channel: int = -1, timeout: Timeout = SESSION_TIMEOUT) -> "Future[None]":
        """Pans and tilts to the given degrees; resolves when the move starts."""
        pan, tilt, channel = _checks.integer("pan", pan), _checks.integer("tilt", tilt), _channel(channel)
        return self._motor("move to (%d, %d) on %s" % (pan, tilt, self._on(channel)), _nothing,
                           _Q.SDKReqMotorMoveTo, pan, tilt, channel, timeout=timeout)

    def move_by(self, pan: int, tilt: int, channel: int = -1, timeout: Timeout = SESSION_TIMEOUT) -> "Future[None]":
        """Pans and tilts by the given degrees from where the motors are."""
        pan, tilt, channel = _checks.integer("pan", pan), _checks.integer("tilt", tilt), _channel(channel)
        return self._motor("move by (%d, %d) on %s" % (pan, tilt, self._on(channel)), _nothing,
                           _Q.SDKReqMotorMoveBy, pan, tilt, channel, timeout=timeout)

    def move_step(self, direction: int, channel: int = -1, timeout: Timeout = SESSION_TIMEOUT) -> "Future[None]":
        """One step towards `direction`, in degrees 0-359 (0: pan clockwise)."""
        direction, channel = _checks.integer("direction", direction, 0, 359), _channel(channel)
        return self._motor("step towards %d degrees on %s" % (direction, self._on(channel)), _nothing,
                           _Q.SDKReqMotorMoveStep, direction, channel, timeout=timeout)

    def stop_moving(self, channel: int = -1, timeout: Timeout = SESSION_TIMEOUT) -> "Future[None]":
        """Stops every motor of the channel where it is."""
        channel = _channel(channel)
        return self._motor("motor stop on %s" % self._on(channel), _nothing, _Q.SDKReqMotorMoveStop, channel,
                           timeout=timeout)

    def zoom(self, direction: int, channel: int = -1, timeout: Timeout = SESSION_TIMEOUT) -> "Future[None]":
        """Zooms in (1) or out (-1) until the end of the range or a stop."""
        direction, channel = _checks.one_of("direction", direction, (1, -1)), _channel(channel)
        return self._motor("zoom %d on %s" % (direction, self._on(channel)), _nothing,
                           _Q.SDKReqMotorMoveZoom, direction, channel, timeout=timeout)

    def zoom_to(self, share: int, channel: int = -1, timeout: Timeout = SESSION_TIMEOUT) -> "Future[None]":
        """Zooms to `share` of the zoom range: 0 the lowest level, 1 the highest."""
        share, channel = _checks.integer("share", share, 0, 1), _channel(channel)
        return self._motor("zoom to %d on %s" % (share, self._on(channel)), _nothing,
                           _Q.SDKReqMotorMoveZoomTo, share, channel, timeout=timeout)

    def wait_still(self, channel: int = -1, interval: float = 0.1, timeout: Optional[float] = 60.0) -> None:
        """Blocks until no motor of the channel moves, asking every `interval`
        seconds; :class:`SDKTimeoutError` (a
        :class:`concurrent.futures.TimeoutError`) after `timeout`."""
        channel, interval = _channel(channel), _checks.seconds("interval", interval)
        deadline = Deadline(_timeout_arg("timeout", timeout))
        what = "motor status of %s" % self._on(channel)
        while True:
            left = deadline.left()
            status = self._motor(what, _same, _Q.SDKReqMotorStatus, channel,
                                 timeout=SESSION_TIMEOUT if left is None else left).result()
            if not status:
                return
            if deadline.passes_within(interval):
                raise SDKTimeoutError("waiting for the motors of %s to stop" % self._on(channel))
            time.sleep(interval)

    # ---- attributes

    @property
    def info(self) -> "DeviceInfo":
        """What the device's latest connect fetched, read when asked."""
        return DeviceInfo(self)

    # ---- players

    def player(self) -> "Player":
        """A new player for this device's video; use it as a context manager."""
        core = self._core
        with core.lock:
            if core.closing or not core.handle:
                raise ClosedError("a player of %s" % self, "device %s" % self)
            player = Player(self)
            core.children[player._core] = None
        return player

    # ---- lifecycle

    def close(self) -> None:
        """Closes the device's players, deletes the device context, and fails
        its requests still in flight with ``IPC_EC_CANCELED``. A close that
        was interrupted (Ctrl-C) is finished by the next."""
        self._core.close()

    # ---- inside the layer

    def _on(self, channel: int) -> str:
        return str(self) if channel == -1 else "%s channel %d" % (self, channel)

    def _use(self, what: str, call: Callable[..., T], *args: Any) -> T:
        return self._core.use(what, call, *args)

    def _request(self, what: str, convert: Callable[[int], Any], send: Callable[..., int], *args: Any,
                 timeout: Timeout = SESSION_TIMEOUT, needs: int = _NEEDS_LOGIN,
                 on_ok: Optional[Callable[[], None]] = None) -> "Future[Any]":
        return self._core.request(what, convert, send, args, timeout, needs, on_ok)

    def _motor(self, what: str, convert: Callable[[int], Any], send: Callable[..., int], *args: Any,
               timeout: Timeout = SESSION_TIMEOUT) -> "Future[Any]":
        return self._core.request(what, convert, send, args, timeout, _NEEDS_CONNECT)


def _capability(label: str, test: Callable[[int, int, int], int], doc: str) -> bool:
    """A property of :class:`Capabilities` that asks the SDK's `test` when read."""
    def read(self: "Capabilities") -> bool:
        what = "%s test of %s" % (label, self._device._on(self.channel))
        return bool(self._device._use(what, test, self.list_type, self.channel))
    return cast(bool, property(read, doc=doc))


class Capabilities(object):
    """What one channel of a device supports, read when asked."""

    def __init__(self, device: Device, channel: int, list_type: int) -> None:
        self._device = device
        self.channel = _channel(channel)
        self.list_type = _checks.one_of("list_type", list_type, _LIST_TYPES)

    motor = _capability("motor", _Q.SDKDevIsSupportMotor, "A motorised pan-tilt head.")
    ptz = _capability("PTZ", _Q.SDKDevIsSupportPTZ, "Pan, tilt and zoom.")
    calibration = _capability("calibration", _Q.SDKDevIsSupportCalibrate, "Manual calibration.")
    lens_mask = _capability("lens mask", _Q.SDKDevIsSupportLensMask, "Lens masking.")
    manual_alarm = _capability("manual alarm", _Q.SDKDevIsSupportManualAlarm, "A manual alarm.")

    def names(self) -> List[str]:
        """The names of the supported capabilities, e.g. ``["motor", "ptz"]``."""
        return [name for name in ("motor", "ptz", "calibration", "lens_mask", "manual_alarm")
                if getattr(self, name)]


def _text_attribute(label: str, getter: Callable[[int], Optional[int]]) -> Optional[str]:
    """A property of :class:`DeviceInfo`: the device's `label` text, None before a connect."""
    def read(self: "DeviceInfo") -> Optional[str]:
        # Copied while the device lock keeps the SDK's text alive.
        return self._read(label, lambda handle: _text(getter(handle)))
    return cast(Optional[str], property(read, doc="The device's %s." % label))


class DeviceInfo(object):
    """The attributes of a device as its latest connect fetched them, read
    from the SDK on every access (a reconnect may change them). Before a
    connect the texts are None, the type ``DeviceType.NONE`` and the video
    port None."""

    def __init__(self, device: Device) -> None:
        self._device = device

    def _read(self, name: str, getter: Callable[[int], Any]) -> Any:
        return self._device._use("reading the %s of %s" % (name, self._device), getter)

    @property
    def type(self) -> Code:
        """A :data:`DeviceType` member: IPC, NVR, or NONE when the device has not said."""
        member = _member(DeviceType, self._read("type", _Q.SDKDevGetType))
        return member if isinstance(member, Code) else DeviceType.NONE

    alias = _text_attribute("alias", _Q.SDKDevGetAlias)
    model = _text_attribute("model", _Q.SDKDevGetModel)
    software_version = _text_attribute("software version", _Q.SDKDevGetSoftwareVersion)
    hardware_version = _text_attribute("hardware version", _Q.SDKDevGetHardwareVersion)

    @property
    def video_port(self) -> Optional[int]:
        """The video port the connect fetched (None before one)."""
        port = self._read("video port", _Q.SDKDevGetVideoPort)  # type: int
        return port if port >= 0 else None

    def capabilities(self, channel: int = -1, list_type: int = ListType.LOCAL) -> Capabilities:
        """What `channel` (-1: the device itself) supports."""
        return Capabilities(self._device, channel, list_type)


# The error of a failed answer, by what the request needs (see _DeviceCore.request).
_FAILURES = tuple(functools.partial(_DeviceCore.failure, needs=needs) for needs in (_NEEDS_NOTHING, _NEEDS_LOGIN,
                                                                                   _NEEDS_CONNECT))


def _after(first: Callable[[], None], convert: Callable[[int], Any]) -> Callable[[int], Any]:
    """`convert`, called after `first`."""
    def converted(value: int) -> Any:
        first()
        return convert(value)
    return converted


def _channel(channel: int) -> int:
    """A channel of a device request: -1 the device itself, 0 or more a recorder's."""
    return _checks.integer("channel", channel, -1)


# ---- the end of the process ------------------------------------------------------

# How long the exit of the process waits, in all, for the layer to finish.
_EXIT_WAIT = 10.0


def _finish_at_exit() -> None:
    """Finishes what is still open when the interpreter exits (normally, by
    sys.exit or by an uncaught exception): recordings first, so that their
    files are complete, then streams, players, devices and the app context.
    The work runs on a thread of its own, so that a stuck SDK keeps the
    exit waiting for no more than _EXIT_WAIT seconds."""
    sessions = _runtime.live_sessions()
    if not sessions:
        return
    deadline = Deadline(_EXIT_WAIT)
    worker = threading.Thread(target=_finish, args=(sessions, deadline), name="orvane-client-exit", daemon=True)
    try:
        worker.start()
    except RuntimeError:  # no new thread this late in the exit
        _finish(sessions, deadline)
        return
    worker.join(_EXIT_WAIT)
    if worker.is_alive():
        _log.error("the SDK did not finish within %.0f s of the exit; the rest is left", _EXIT_WAIT)


def _finish(sessions: List[_SessionCore], deadline: Deadline) -> None:
    devices = [device for session in sessions for device in session.family()]
    players = [cast(_PlayerCore, player) for device in devices for player in device.family()]
    recordings = [player.finish_recording() for player in players]
    for done in recordings:
        if done is not None:
            deadline.wait(done.is_set, done.wait)
    for player in players:
        player.stop_playing()
    for core in players + devices + sessions:
        core.close()


atexit.register(_finish_at_exit)
