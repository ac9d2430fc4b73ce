"""Sessions, devices, and what a device's latest connect fetched."""

import concurrent.futures
import ctypes
import logging
import threading
import time
from concurrent.futures import Future
from typing import Any, Callable, List, Optional, TypeVar, cast

from ..QZOpenNative import QZOpenNative as _Q
from . import _checks
from ._codes import ClosedError, Code, DeviceType, ErrorCode, ListType, SDKError, _check, _member
from ._players import Player
from ._runtime import _log, Deadline, _Closing, _nothing, _on_answer, _Request, _runtime, _same

T = TypeVar("T")

# What a request needs of the device's state, for the hint of a rejection.
_NEEDS_NOTHING, _NEEDS_LOGIN, _NEEDS_CONNECT = 0, 1, 2

# The list types a capability test takes (INVALID is the SDK's marker for none).
_LIST_TYPES = [member for member in ListType if member != ListType.INVALID]


def _text(address: Optional[int]) -> Optional[str]:
    return None if not address else ctypes.string_at(address).decode("utf-8", "replace")


class Session(_Closing):
    """A share of the process's app context.

    Creating the first session of the process starts the app context (and
    raises :class:`SDKError` when that fails); closing the last one stops it.
    Closing a session closes the devices it made, whose requests in flight
    fail with ``IPC_EC_CANCELED``. Use it as a context manager."""

    def __init__(self) -> None:
        self._lock = threading.Lock()
        self._devices = []  # type: List[Device]
        self._closed = False
        _runtime.acquire()

    def device(self, address: str, port: int = 80) -> "Device":
        """A new device context bound to `address` (IPv4, IPv6 or host name)
        and HTTP `port` (1 to 65535); :class:`SDKError` when the SDK refuses
        them, TypeError or ValueError for a wrong argument."""
        with self._lock:
            if self._closed:
                raise ClosedError("a device of the session", "the session")
            device = Device(self, address, port)
            self._devices.append(device)
        return device

    def close(self) -> None:
        """Closes the session's devices, then gives up its share of the app context."""
        with self._lock:
            if self._closed:
                return
            self._closed = True
            devices, self._devices = self._devices, []
        try:
            for device in devices:
                device.close()
        finally:
            _runtime.release()

    def _forget(self, device: "Device") -> None:
        with self._lock:
            if device in self._devices:
                self._devices.remove(device)


class Device(_Closing):
    """A device context of the SDK, made by :meth:`Session.device`.

    Requests return futures: the value of a successful answer, or
    :class:`SDKError` with the answer's code. A call that the SDK refuses at
    once raises :class:`SDKError`. Closing the device (or leaving its ``with``
    block) closes its players and deletes the context; its requests still in
    flight then fail with ``IPC_EC_CANCELED``. Motor requests take the channel
    last: -1 is the camera itself, 0 or more a recorder's channel."""

    def __init__(self, session: Session, address: str, port: int) -> None:
        self.address = _checks.text("address", address)
        self.port = _checks.integer("port", port, 1, 65535)
        self._session = session
        # What the latest answers said of the device's log-in session.
        self._logged_in = False
        self._connected = False
        self._lock = threading.RLock()  # orders every use of the handle with the delete
        self._players = []  # type: List[Player]
        self._closing = False
        self._closed = False
        handle = _Q.SDKCreateDevice()
        if not handle:
            raise SDKError("creating a device context", ErrorCode.GENERAL)
        self._handle = handle  # type: int
        try:
            _check("setting up %s" % self, _Q.SDKInitDevice(handle, self.address, self.port))
        except BaseException:
            _Q.SDKDeleteDevice(handle)
            raise

    def __str__(self) -> str:
        # Never fails, also on a device whose construction failed half-way.
        address, port = getattr(self, "address", "?"), getattr(self, "port", "?")
        host = "[%s]" % address if ":" in address else address
        return "%s:%s" % (host, port)

    def __repr__(self) -> str:
        return "<Device %s%s>" % (self, " closed" if getattr(self, "_closed", False) else "")

    # ---- requests

    def login(self, user: str, password: str) -> "Future[None]":
        """Logs in; a new log-in session begins (and the one before ends)."""
        user, password = _checks.text("user", user), _checks.text("password", password)
        self._logged_in = self._connected = False
        return self._request("login to %s" % self, _nothing, _Q.SDKReqLogin, user, password,
                             needs=_NEEDS_NOTHING, on_ok=self._on_login)

    def connect(self) -> "Future[None]":
        """Fetches the device's attributes and capabilities (see :attr:`info`)."""
        return self._request("connect to %s" % self, _nothing, _Q.SDKReqConnectDev, on_ok=self._on_connect)

    def video_port(self) -> "Future[int]":
        """Asks the device for the port its video uses."""
        return self._request("video port of %s" % self, _same, _Q.SDKReqGetVideoPort)

    def client_id(self) -> "Future[int]":
        """Asks for the log-in session's client ID (playback takes it)."""
        return self._request("client ID of %s" % self, _same, _Q.SDKReqGetClientID)

    def motor_status(self, channel: int = -1) -> "Future[int]":
        """The motors that move now, as bits (0: none moves)."""
        channel = _channel(channel)
        return self._motor("motor status of %s" % self._on(channel), _same, _Q.SDKReqMotorStatus, channel)

    def move_to(self, pan: int, tilt: int, channel: int = -1) -> "Future[None]":
        """Pans and tilts to the given degrees; resolves when the move starts."""
        pan, tilt, channel = _checks.integer("pan", pan), _checks.integer("tilt", tilt), _channel(channel)
        return self._motor("move to (%d, %d) on %s" % (pan, tilt, self._on(channel)), _nothing,
                           _Q.SDKReqMotorMoveTo, pan, tilt, channel)

    def move_by(self, pan: int, tilt: int, channel: int = -1) -> "Future[None]":
        """Pans and tilts by the given degrees from where the motors are."""
        pan, tilt, channel = _checks.integer("pan", pan), _checks.integer("tilt", tilt), _channel(channel)
        return self._motor("move by (%d, %d) on %s" % (pan, tilt, self._on(channel)), _nothing,
                           _Q.SDKReqMotorMoveBy, pan, tilt, channel)

    def move_step(self, direction: int, channel: int = -1) -> "Future[None]":
        """One step towards `direction`, in degrees 0-359 (0: pan clockwise)."""
        direction, channel = _checks.integer("direction", direction, 0, 359), _channel(channel)
        return self._motor("step towards %d degrees on %s" % (direction, self._on(channel)), _nothing,
                           _Q.SDKReqMotorMoveStep, direction, channel)

    def stop_moving(self, channel: int = -1) -> "Future[None]":
        """Stops every motor of the channel where it is."""
        channel = _channel(channel)
        return self._motor("motor stop on %s" % self._on(channel), _nothing, _Q.SDKReqMotorMoveStop, channel)

    def zoom(self, direction: int, channel: int = -1) -> "Future[None]":
        """Zooms in (1) or out (-1) until the end of the range or a stop."""
        direction, channel = _checks.one_of("direction", direction, (1, -1)), _channel(channel)
        return self._motor("zoom %d on %s" % (direction, self._on(channel)), _nothing,
                           _Q.SDKReqMotorMoveZoom, direction, channel)

    def zoom_to(self, share: int, channel: int = -1) -> "Future[None]":
        """Zooms to `share` of the zoom range: 0 the lowest level, 1 the highest."""
        share, channel = _checks.integer("share", share, 0, 1), _channel(channel)
        return self._motor("zoom to %d on %s" % (share, self._on(channel)), _nothing,
                           _Q.SDKReqMotorMoveZoomTo, share, channel)

    def wait_still(self, channel: int = -1, interval: float = 0.1, timeout: Optional[float] = 60.0) -> None:
        """Blocks until no motor of the channel moves, asking every `interval`
        seconds; :class:`concurrent.futures.TimeoutError` after `timeout`."""
        channel, interval = _channel(channel), _checks.seconds("interval", interval)
        deadline = Deadline(timeout)
        while True:
            status = self._motor("motor status of %s" % self._on(channel), _same, _Q.SDKReqMotorStatus,
                                 channel, inline=True).result(deadline.left())
            if not status:
                return
            if deadline.passes_within(interval):
                raise concurrent.futures.TimeoutError("the motors of %s still move" % self._on(channel))
            time.sleep(interval)

    # ---- attributes

    @property
    def info(self) -> "DeviceInfo":
        """What the device's latest connect fetched, read when asked."""
        return DeviceInfo(self)

    # ---- players

    def player(self) -> "Player":
        """A new player for this device's video; use it as a context manager."""
        with self._lock:
            if self._closing:
                raise ClosedError("a player of %s" % self, "device %s" % self)
            player = Player(self)
            self._players.append(player)
        return player

    # ---- lifecycle

    def close(self) -> None:
        """Closes the device's players, deletes the device context, and fails
        its requests still in flight with ``IPC_EC_CANCELED``."""
        with self._lock:
            if self._closing:
                return
            self._closing = True
            players = list(self._players)
        try:
            for player in players:
                player.close()
        finally:
            with self._lock:
                self._closed = True
                _Q.SDKDeleteDevice(self._handle)
            _runtime.cancel(self)
            self._session._forget(self)

    # ---- inside the layer

    def _on(self, channel: int) -> str:
        return str(self) if channel == -1 else "%s channel %d" % (self, channel)

    def _use(self, what: str, call: Callable[..., T], *args: Any) -> T:
        """`call(handle, *args)`, never while another thread deletes the device."""
        with self._lock:
            if self._closed:
                raise ClosedError(what, "device %s" % self)
            return call(self._handle, *args)

    def _request(self, what: str, convert: Callable[[int], Any], send: Callable[..., int], *args: Any,
                 inline: bool = False, needs: int = _NEEDS_LOGIN,
                 on_ok: Optional[Callable[[], None]] = None) -> "Future[Any]":
        debug = _log.isEnabledFor(logging.DEBUG)
        sent = time.monotonic() if debug else 0.0

        def answered(value: int) -> Any:
            if on_ok is not None:
                on_ok()
            result = convert(value)
            if debug:
                _log.debug("%s: OK (%r) after %.1f ms", what, result, (time.monotonic() - sent) * 1e3)
            return result

        def failed(code: int) -> SDKError:
            error = SDKError(what, code, hint=self._hint(code, needs))
            if debug:
                _log.debug("%s: %s (%d) after %.1f ms", what, error.name, code, (time.monotonic() - sent) * 1e3)
            return error

        # Registered before the SDK call: the answer may come before it returns.
        request = _Request(what, answered if debug or on_ok is not None else convert, self, inline, failed)
        key = _runtime.register(request)
        try:
            result = self._use(what, lambda handle: send(handle, _on_answer, key, *args))
        except BaseException:
            _runtime.take(key)
            raise
        if result < 0 and _runtime.take(key) is not None:
            if debug:
                _log.debug("%s: refused, %d", what, result)
            raise SDKError(what, result, hint=self._hint(result, needs))
        if debug:
            _log.debug("%s: sent, request %d", what, result)
        return request.future

    def _motor(self, what: str, convert: Callable[[int], Any], send: Callable[..., int], *args: Any,
               inline: bool = False) -> "Future[Any]":
        return self._request(what, convert, send, *args, inline=inline, needs=_NEEDS_CONNECT)

    def _hint(self, code: int, needs: int) -> Optional[str]:
        """What to do about a rejection, from what the layer knows of the
        device's state (None where it knows nothing)."""
        if code != ErrorCode.REJECTED or needs == _NEEDS_NOTHING:
            return None
        return self._state_hint(needs)

    def _state_hint(self, needs: int = _NEEDS_LOGIN) -> Optional[str]:
        if not self._logged_in:
            return "log in first"
        if needs == _NEEDS_CONNECT and not self._connected:
            return "connect first"
        return None

    def _on_login(self) -> None:
        self._logged_in = True

    def _on_connect(self) -> None:
        self._connected = True

    def _forget(self, player: "Player") -> None:
        with self._lock:
            if player in self._players:
                self._players.remove(player)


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




def _channel(channel: int) -> int:
    """A channel of a device request: -1 the device itself, 0 or more a recorder's."""
    return _checks.integer("channel", channel, -1)
