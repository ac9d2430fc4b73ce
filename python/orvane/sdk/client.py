"""A Pythonic layer over the binding ``QZOpenNative``.

The binding is C-level: answers come through callbacks, failures are negative
numbers, texts are addresses and frames an address and a length. This module
turns that into what Python programs expect:

- :class:`SDKError` carries the failed code with its constant's name, and the
  code families are ``IntEnum`` classes built from the binding's constants;
- requests return :class:`concurrent.futures.Future` objects that the SDK's
  answer resolves;
- device attributes are ``str``, ``bool`` and ``int`` properties;
- a :class:`Player` gives frames as ``bytes`` with their times, snapshots and
  recordings as futures, and cleans up when its ``with`` block ends.

::

    from orvane.sdk.client import Quality, Session

    with Session() as session, session.device("192.0.2.10", 80) as dome:
        dome.login(user, password).result()
        dome.connect().result()
        print(dome.info.alias, dome.info.model)
        dome.move_to(90, 30).result()
        with dome.player() as player:
            stream = player.preview(0, Quality.VGA)
            for frame in stream:
                print(len(frame.data), frame.stream_time)
                break
            print(player.snapshot("/tmp/shot.jpg").result())

With asyncio, wrap a future for the running loop::

    await asyncio.wrap_future(dome.login(user, password))

Threads. The SDK answers on threads of its own. This layer never runs program
code there: futures are resolved, and so their done-callbacks run, on one
thread of the layer's, in the order the answers arrived; frames are copied in
the SDK's callback and wait in a bounded buffer for the consumer's thread.
A slow done-callback delays the futures behind it but never the SDK. A
done-callback must not wait for another future of this layer (it would wait
for its own thread).

The app context belongs to the process: the first :class:`Session` starts it,
the last one to end stops it, and any thread may hold one.
"""

import collections
import concurrent.futures
import ctypes
import enum
import itertools
import logging
import os
import threading
import time
from concurrent.futures import Future
from typing import (TYPE_CHECKING, Any, Callable, Deque, Dict, Iterator, List, NamedTuple, Optional,
                    Tuple, Type, TypeVar, Union, cast)

from .QZOpenNative import QZOpenNative as _Q
from .QZOpenNative import SDKPlayerCallbackContext as _CallbackContext

__all__ = [
    "Code", "ErrorCode", "PlayResult", "RecordResult", "Quality", "SnapshotResult", "PlaybackEvent",
    "DeviceType", "ListType", "SDKError", "Session", "Device", "DeviceInfo", "Capabilities", "Player",
    "Stream", "Frame", "Recording", "RecordingResult",
]

_log = logging.getLogger(__name__)

T = TypeVar("T")
PathLike = Union[str, bytes, "os.PathLike[Any]"]

# How long a clean stop waits for the SDK's closing event before it goes on.
_CLOSE_WAIT = 10.0
# How long the layer waits for an answer it needs itself (a client ID).
_ANSWER_WAIT = 30.0
# Longest uninterrupted wait: Ctrl-C reaches a waiting thread at least this often.
_WAIT_SLICE = 0.25


# ---- code families -----------------------------------------------------------

class _CodeMeta(enum.EnumMeta):
    if TYPE_CHECKING:  # members are made at run time from the binding's constants
        def __getattr__(cls, name: str) -> "Code": ...


class Code(enum.IntEnum, metaclass=_CodeMeta):
    """Base of the code families; a member is the SDK's int."""

    @property
    def constant(self) -> str:
        """The binding's name of this code, e.g. ``IPC_EC_TIMEOUT``."""
        return _PREFIXES[type(self)] + self.name


_PREFIXES = {}  # type: Dict[type, str]

# (family, prefix of its constants). A constant belongs to the family with the
# longest prefix it starts with, so QZPLAYER_PLAY_QUALITY_VGA is a quality and
# not a play result; a name ending in _NUM is a count, not a code.
_FAMILIES = [
    ("ErrorCode", "IPC_EC_", "Result codes of requests and calls."),
    ("PlayResult", "QZPLAYER_PLAY_", "Why a stream stopped, or was refused."),
    ("Quality", "QZPLAYER_PLAY_QUALITY_", "Video qualities: VGA (sub stream) and HD (main stream)."),
    ("RecordResult", "QZPLAYER_RECORD_", "How a recording ended."),
    ("SnapshotResult", "QZPLAYER_SNAPSHOT_", "Outcome of a snapshot."),
    ("PlaybackEvent", "QZPLAYER_PLAYBACK_EVENT_", "Kinds of recordings to play back."),
    ("DeviceType", "IPC_DEV_TYPE_", "What a device is: an IP camera or a recorder."),
    ("ListType", "IPC_DEV_LIST_TYPE_", "The SDK's device lists, for capability tests."),
]


def _build_families() -> Dict[str, Type[Code]]:
    members = {name: [] for name, _, _ in _FAMILIES}  # type: Dict[str, List[Tuple[str, int]]]
    by_length = sorted(_FAMILIES, key=lambda family: -len(family[1]))
    for constant, value in vars(_Q).items():
        if not isinstance(value, int) or constant.endswith("_NUM"):
            continue
        for name, prefix, _ in by_length:
            if constant.startswith(prefix):
                members[name].append((constant[len(prefix):], value))
                break
    families = {}
    for name, prefix, doc in _FAMILIES:
        family = cast(Type[Code], Code(name, members[name], module=__name__, qualname=name))  # type: ignore
        family.__doc__ = doc
        _PREFIXES[family] = prefix
        families[name] = family
    return families


_families = _build_families()
ErrorCode = _families["ErrorCode"]
PlayResult = _families["PlayResult"]
Quality = _families["Quality"]
RecordResult = _families["RecordResult"]
SnapshotResult = _families["SnapshotResult"]
PlaybackEvent = _families["PlaybackEvent"]
DeviceType = _families["DeviceType"]
ListType = _families["ListType"]


def _member(family: Type[Code], code: int) -> Union[Code, int]:
    """The family's member for `code`, or `code` itself when it has none."""
    try:
        return family(code)
    except ValueError:
        return code


class SDKError(Exception):
    """A refused call or a failed answer of the SDK.

    ``code`` is the SDK's code (a member of ``family`` when the family has it),
    ``name`` the constant's name (``IPC_EC_TIMEOUT``; None for a code no
    constant names) and ``what`` the operation that failed."""

    def __init__(self, what: str, code: int, family: Type[Code] = ErrorCode) -> None:
        self.what = what
        self.family = family
        self.code = _member(family, code)  # type: Union[Code, int]
        self.name = self.code.constant if isinstance(self.code, Code) else None  # type: Optional[str]
        super().__init__("%s failed: %s (%d)" % (what, self.name or "unknown code", code))

    def __reduce__(self) -> Tuple[Any, ...]:
        return (type(self), (self.what, int(self.code), self.family))


def _canceled(what: str) -> SDKError:
    return SDKError(what, ErrorCode.CANCELED)


def _check(what: str, result: int, family: Type[Code] = ErrorCode) -> int:
    """`result` when the SDK accepted the call; SDKError otherwise."""
    if result < 0:
        raise SDKError(what, result, family)
    return result


def _text_arg(name: str, value: str) -> str:
    """`value` as a plain str (the binding takes no subclass); TypeError for a non-text."""
    if not isinstance(value, str):
        raise TypeError("%s must be str, not %s" % (name, type(value).__name__))
    return str(value)


def _text(address: Optional[int]) -> Optional[str]:
    return None if not address else ctypes.string_at(address).decode("utf-8", "replace")


def _path_text(path: Optional[bytes], fallback: str) -> str:
    """A path the SDK reported (UTF-8), or `fallback` when it gave none."""
    return fallback if path is None else path.decode("utf-8", "surrogateescape")


def _wait(event: threading.Event, timeout: Optional[float]) -> bool:
    """Waits for `event` in slices, so that Ctrl-C gets through everywhere."""
    deadline = None if timeout is None else time.monotonic() + timeout
    while not event.is_set():
        left = _WAIT_SLICE if deadline is None else min(_WAIT_SLICE, deadline - time.monotonic())
        if left <= 0:
            return False
        event.wait(left)
    return True


# ---- the process-wide part: app context, the layer's thread, requests -------

class _Dispatcher(object):
    """The layer's thread: runs, in order, what the SDK's threads hand over."""

    def __init__(self) -> None:
        self._items = collections.deque()  # type: Deque[Optional[Tuple[Callable[..., None], Tuple[Any, ...]]]]
        self._ready = threading.Condition(threading.Lock())
        self.thread = threading.Thread(target=self._run, name="orvane-client", daemon=True)
        self.thread.start()

    def post(self, fn: Callable[..., None], *args: Any) -> None:
        with self._ready:
            self._items.append((fn, args))
            self._ready.notify()

    def stop(self) -> None:
        """Ends the thread once what was posted before has run."""
        with self._ready:
            self._items.append(None)
            self._ready.notify()
        if threading.current_thread() is not self.thread:
            self.thread.join()

    def _run(self) -> None:
        while True:
            with self._ready:
                while not self._items:
                    self._ready.wait()
                item = self._items.popleft()
            if item is None:
                return
            try:
                item[0](*item[1])
            except Exception:  # the layer's own steps; futures report their callbacks' errors
                _log.exception("orvane.sdk.client: a hand-over failed")


class _Request(object):
    """A request in flight: its future and how the answer becomes its value."""

    __slots__ = ("future", "what", "convert", "owner", "inline")

    def __init__(self, what: str, convert: Callable[[int], Any], owner: object, inline: bool) -> None:
        self.future = Future()  # type: Future[Any]
        self.future.set_running_or_notify_cancel()  # the SDK cannot take a request back
        self.what = what
        self.convert = convert
        self.owner = owner
        self.inline = inline  # the layer's own request: resolved on the SDK's thread

    def settle(self, error: int, value: int) -> None:
        if error == ErrorCode.OK:
            self.future.set_result(self.convert(value))
        else:
            self.future.set_exception(SDKError(self.what, error))


class _Runtime(object):
    """The app context, shared by the sessions of the process, the layer's
    thread, and the requests in flight keyed by the context value they carry."""

    def __init__(self) -> None:
        self._lock = threading.Lock()  # start, stop and the session count
        self._sessions = 0
        self._dispatcher = None  # type: Optional[_Dispatcher]
        self._requests_lock = threading.Lock()
        self._requests = {}  # type: Dict[int, _Request]
        self._keys = itertools.count(1)  # 0 would reach the callback as None

    def acquire(self) -> None:
        with self._lock:
            if self._sessions == 0:
                _start_app_context()
                self._dispatcher = _Dispatcher()
            self._sessions += 1

    def release(self) -> None:
        with self._lock:
            self._sessions -= 1
            if self._sessions:
                return
            try:
                # Synchronous: every pending answer is delivered before it returns.
                _Q.SDKAppReqStop(None, 0, 1)
            finally:
                self.cancel(None)
                with self._requests_lock:  # see answer()
                    dispatcher, self._dispatcher = self._dispatcher, None
        # Outside the lock: what the thread still runs may start a session.
        if dispatcher is not None:
            dispatcher.stop()

    def post(self, fn: Callable[..., None], *args: Any) -> None:
        dispatcher = self._dispatcher
        if dispatcher is not None:
            dispatcher.post(fn, *args)
        else:  # after the last session: still never on the SDK's thread
            threading.Thread(target=fn, args=args, name="orvane-client-late", daemon=True).start()

    def register(self, request: _Request) -> int:
        with self._requests_lock:
            key = next(self._keys)
            self._requests[key] = request
        return key

    def take(self, key: Optional[int]) -> Optional[_Request]:
        if key is None:
            return None
        with self._requests_lock:
            return self._requests.pop(key, None)

    def answer(self, key: Optional[int], error: int, value: int) -> None:
        """Settles the request registered under `key`, if it is still in flight."""
        with self._requests_lock:
            request = self._requests.pop(key, None) if key is not None else None
            if request is None or request.inline:
                inline = request
            else:
                # Handed over under the lock that the last session's stop
                # takes to detach the layer's thread, so it reaches that thread.
                inline = None
                self.post(request.settle, error, value)
        if inline is not None:
            inline.settle(error, value)

    def cancel(self, owner: object) -> None:
        """Answers the requests of `owner` (None: all) with IPC_EC_CANCELED."""
        with self._requests_lock:
            keys = [k for k, r in self._requests.items() if owner is None or r.owner is owner]
        for key in keys:
            self.answer(key, ErrorCode.CANCELED, 0)


def _start_app_context() -> None:
    answers = []  # type: List[int]

    def on_start(device: Any, response: Any, kind: int, context: Any) -> None:
        answers.append(response.mError)

    _check("starting the app context", _Q.SDKAppReqStart(on_start, 0, 1))
    if answers and answers[0] != ErrorCode.OK:
        raise SDKError("starting the app context", answers[0])


def _on_answer(device: Any, response: Any, kind: int, context: Optional[int]) -> None:
    """The request callback of every request this layer makes."""
    _runtime.answer(context, response.mError, response.mRval)


_runtime = _Runtime()


def _nothing(value: int) -> None:
    return None


def _same(value: int) -> int:
    return value


# ---- sessions and devices -------------------------------------------------------

_C = TypeVar("_C", bound="_Closing")


class _Closing(object):
    """A context manager whose exit closes it."""

    def close(self) -> None:
        raise NotImplementedError

    def __enter__(self: _C) -> _C:
        return self

    def __exit__(self, *exc: Any) -> None:
        self.close()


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
        and HTTP `port`; :class:`SDKError` when the SDK refuses them."""
        with self._lock:
            if self._closed:
                raise RuntimeError("the session is closed")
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
        self.address = _text_arg("address", address)
        self.port = port
        self._session = session
        self._lock = threading.RLock()  # orders every use of the handle with the delete
        self._players = []  # type: List[Player]
        self._closing = False
        self._closed = False
        handle = _Q.SDKCreateDevice()
        if not handle:
            raise SDKError("creating a device context", ErrorCode.GENERAL)
        self._handle = handle  # type: int
        try:
            _check("setting up %s" % self, _Q.SDKInitDevice(handle, self.address, port))
        except BaseException:
            _Q.SDKDeleteDevice(handle)
            raise

    def __str__(self) -> str:
        host = "[%s]" % self.address if ":" in self.address else self.address
        return "%s:%d" % (host, self.port)

    def __repr__(self) -> str:
        return "<Device %s%s>" % (self, " closed" if self._closed else "")

    # ---- requests

    def login(self, user: str, password: str) -> "Future[None]":
        """Logs in; a new log-in session begins (and the one before ends)."""
        return self._request("login to %s" % self, _nothing, _Q.SDKReqLogin, _text_arg("user", user),
                             _text_arg("password", password))

    def connect(self) -> "Future[None]":
        """Fetches the device's attributes and capabilities (see :attr:`info`)."""
        return self._request("connect to %s" % self, _nothing, _Q.SDKReqConnectDev)

    def video_port(self) -> "Future[int]":
        """Asks the device for the port its video uses."""
        return self._request("video port of %s" % self, _same, _Q.SDKReqGetVideoPort)

    def client_id(self) -> "Future[int]":
        """Asks for the log-in session's client ID (playback takes it)."""
        return self._request("client ID of %s" % self, _same, _Q.SDKReqGetClientID)

    def motor_status(self, channel: int = -1) -> "Future[int]":
        """The motors that move now, as bits (0: none moves)."""
        return self._request("motor status of %s" % self._on(channel), _same, _Q.SDKReqMotorStatus, channel)

    def move_to(self, pan: int, tilt: int, channel: int = -1) -> "Future[None]":
        """Pans and tilts to the given degrees; resolves when the move starts."""
        return self._request("move to (%d, %d) on %s" % (pan, tilt, self._on(channel)), _nothing,
                             _Q.SDKReqMotorMoveTo, pan, tilt, channel)

    def move_by(self, pan: int, tilt: int, channel: int = -1) -> "Future[None]":
        """Pans and tilts by the given degrees from where the motors are."""
        return self._request("move by (%d, %d) on %s" % (pan, tilt, self._on(channel)), _nothing,
                             _Q.SDKReqMotorMoveBy, pan, tilt, channel)

    def move_step(self, direction: int, channel: int = -1) -> "Future[None]":
        """One step towards `direction`, in degrees 0-359 (0: pan clockwise)."""
        return self._request("step towards %d degrees on %s" % (direction, self._on(channel)), _nothing,
                             _Q.SDKReqMotorMoveStep, direction, channel)

    def stop_moving(self, channel: int = -1) -> "Future[None]":
        """Stops every motor of the channel where it is."""
        return self._request("motor stop on %s" % self._on(channel), _nothing, _Q.SDKReqMotorMoveStop, channel)

    def zoom(self, direction: int, channel: int = -1) -> "Future[None]":
        """Zooms in (1) or out (-1) until the end of the range or a stop."""
        return self._request("zoom %d on %s" % (direction, self._on(channel)), _nothing,
                             _Q.SDKReqMotorMoveZoom, direction, channel)

    def zoom_to(self, share: int, channel: int = -1) -> "Future[None]":
        """Zooms to `share` of the zoom range: 0 the lowest level, 1 the highest."""
        return self._request("zoom to %d on %s" % (share, self._on(channel)), _nothing,
                             _Q.SDKReqMotorMoveZoomTo, share, channel)

    def wait_still(self, channel: int = -1, interval: float = 0.1, timeout: Optional[float] = 60.0) -> None:
        """Blocks until no motor of the channel moves, asking every `interval`
        seconds; :class:`concurrent.futures.TimeoutError` after `timeout`."""
        deadline = None if timeout is None else time.monotonic() + timeout
        while True:
            left = None if deadline is None else max(0.0, deadline - time.monotonic())
            status = self._request("motor status of %s" % self._on(channel), _same, _Q.SDKReqMotorStatus,
                                   channel, inline=True).result(left)
            if not status:
                return
            if deadline is not None and time.monotonic() + interval > deadline:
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
                raise SDKError("a player of closed device %s" % self, ErrorCode.DEV_NOT_FOUND)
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
                raise SDKError(what, ErrorCode.DEV_NOT_FOUND)
            return call(self._handle, *args)

    def _request(self, what: str, convert: Callable[[int], Any], send: Callable[..., int], *args: Any,
                 inline: bool = False) -> "Future[Any]":
        # Registered before the SDK call: the answer may come before it returns.
        request = _Request(what, convert, self, inline)
        key = _runtime.register(request)
        try:
            result = self._use(what, lambda handle: send(handle, _on_answer, key, *args))
        except BaseException:
            _runtime.take(key)
            raise
        if result < 0 and _runtime.take(key) is not None:
            raise SDKError(what, result)
        return request.future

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
        self.channel = channel
        self.list_type = list_type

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


# ---- players ---------------------------------------------------------------------

class Frame(NamedTuple):
    """One picture of a stream (a JPEG in the simulated SDK).

    ``received`` is :func:`time.monotonic` at its arrival. ``stream_time`` is
    the latest play time the player had reported by then, in seconds since
    1970-01-01 UTC (0 before the first report): the SDK reports it just after
    the first frame of each new second, so that frame still carries the second
    before. ``quality`` is the stream's quality (``Quality.NONE`` in a
    playback until a quality change)."""
    data: bytes
    received: float
    stream_time: int
    quality: int


class RecordingResult(NamedTuple):
    """A finished recording: the file, its length in whole seconds as the SDK
    counted it, the frames it holds, and why it ended (``RecordResult.OK``, or
    ``END_WITH_FULL_DISK`` when the disk or the size limit ended it)."""
    path: str
    duration: int
    frames: int
    reason: Code


class Stream(object):
    """One preview or playback of a :class:`Player`.

    Iterate over it for its frames, or take them with :meth:`get`. Frames wait
    in a buffer of `max_frames`; when the consumer is slower than the stream
    the oldest waiting frame is dropped for the new one. :attr:`received`
    counts the frames that arrived, :attr:`dropped` those dropped so.
    Iteration ends once the stream has ended and the buffer is empty; it
    raises :class:`SDKError` when the stream ended for a fault.

    ``started`` resolves at the start (SDKError when the camera refuses);
    ``ended`` resolves with the :data:`PlayResult` that ended it (``OK`` for a
    stop, ``FINISHED`` at the end of a playback), or fails with SDKError for
    any other reason."""

    def __init__(self, player: "Player", what: str, kind: str, max_frames: int) -> None:
        if max_frames < 1:
            raise ValueError("max_frames must be 1 or more")
        self.what = what
        self.kind = kind
        self.started = Future()  # type: Future[None]
        self.ended = Future()  # type: Future[Code]
        self.started.set_running_or_notify_cancel()
        self.ended.set_running_or_notify_cancel()
        self.received = 0
        self.dropped = 0
        self._player = player
        self._max = max_frames
        self._frames = collections.deque()  # type: Deque[Frame]
        self._ready = threading.Condition(threading.Lock())
        self._over = threading.Event()
        self._fault = None  # type: Optional[SDKError]
        self._began = False

    def get(self, timeout: Optional[float] = None) -> Optional[Frame]:
        """The next frame; None once the stream has ended and every frame was
        taken; :class:`concurrent.futures.TimeoutError` after `timeout`
        seconds without one."""
        deadline = None if timeout is None else time.monotonic() + timeout
        with self._ready:
            while not self._frames:
                if self._over.is_set():
                    if self._fault is not None:
                        raise self._fault
                    return None
                left = _WAIT_SLICE if deadline is None else min(_WAIT_SLICE, deadline - time.monotonic())
                if left <= 0:
                    raise concurrent.futures.TimeoutError("no frame of the %s" % self.what)
                self._ready.wait(left)
            return self._frames.popleft()

    def __iter__(self) -> Iterator[Frame]:
        while True:
            frame = self.get()
            if frame is None:
                return
            yield frame

    @property
    def active(self) -> bool:
        """True until the stream has ended."""
        return not self._over.is_set()

    def stop(self, timeout: float = _CLOSE_WAIT) -> None:
        """Stops the stream and waits (up to `timeout`) until it has ended."""
        self._player._stop(self, timeout)

    # ---- called on the SDK's threads

    def _push(self, frame: Frame) -> None:
        with self._ready:
            self.received += 1
            if len(self._frames) >= self._max:
                self._frames.popleft()
                self.dropped += 1
            self._frames.append(frame)
            self._ready.notify()

    def _start(self) -> None:
        self._began = True
        _runtime.post(self.started.set_result, None)

    def _end(self, reason: int, fault: Optional[SDKError]) -> None:
        with self._ready:
            if self._over.is_set():
                return
            self._fault = fault
            self._over.set()
            self._ready.notify_all()
        if not self._began:
            _runtime.post(self.started.set_exception, fault or SDKError(self.what, reason, PlayResult))
        if fault is None:
            _runtime.post(self.ended.set_result, PlayResult(reason))
        else:
            _runtime.post(self.ended.set_exception, fault)


class Recording(object):
    """A recording to a file, made by :meth:`Player.record`.

    ``finished`` resolves with a :class:`RecordingResult`, also when the SDK
    ends the recording by itself; it fails with :class:`SDKError` (named by
    its ``QZPLAYER_RECORD_*`` code) for a recording too short to keep, one
    that could not be written, and any other fault."""

    def __init__(self, player: "Player", path: str) -> None:
        self._player = player
        self.path = path
        self.finished = Future()  # type: Future[RecordingResult]
        self.finished.set_running_or_notify_cancel()
        self.duration = 0  # whole seconds so far
        self.frames = 0  # frames written so far
        self.started = False  # True once the SDK has made the file
        self._done = threading.Event()
        self._outcome = None  # type: Union[RecordingResult, SDKError, None]

    def stop(self, timeout: float = _CLOSE_WAIT) -> RecordingResult:
        """Stops the recording (unless it has ended already) and returns its
        result; raises what ``finished`` would."""
        player = self._player
        with player._ops:
            if not self._done.is_set() and not player._closed:
                result = _Q.SDKPlayerStopRecord(player._handle)
                if result < 0 and not self._done.is_set():
                    raise SDKError("stopping the recording to %s" % self.path, result)
        if not _wait(self._done, timeout):
            raise concurrent.futures.TimeoutError("the recording to %s did not end" % self.path)
        if isinstance(self._outcome, SDKError):
            raise self._outcome
        assert self._outcome is not None
        return self._outcome

    # ---- called on the SDK's threads (or by the player's close)

    def _finish(self, code: int, path: Optional[bytes]) -> None:
        if self._done.is_set():
            return
        what = "recording to %s" % self.path
        if code in (RecordResult.OK, RecordResult.END_WITH_FULL_DISK):
            self._outcome = RecordingResult(_path_text(path, self.path), self.duration, self.frames,
                                            RecordResult(code))
            _runtime.post(self.finished.set_result, self._outcome)
        else:
            family = ErrorCode if code == ErrorCode.CANCELED else RecordResult
            self._outcome = SDKError(what, code, family)
            _runtime.post(self.finished.set_exception, self._outcome)
        self._done.set()


class Player(_Closing):
    """A video player of one device, made by :meth:`Device.player`.

    One stream plays at a time (:meth:`preview` or :meth:`playback`).
    Leaving the ``with`` block (also by an exception or Ctrl-C) ends a
    recording cleanly, stops the stream and deletes the player; its futures
    still pending then fail with ``IPC_EC_CANCELED``."""

    def __init__(self, device: Device) -> None:
        self.device = device
        self._ops = threading.RLock()  # orders the player's calls with its delete
        self._state = threading.Lock()  # what the SDK's callbacks touch
        self._closed = False
        self._stream = None  # type: Optional[Stream]
        self._recording = None  # type: Optional[Recording]
        self._quality = Quality.NONE  # type: int
        self._play_time = 0
        self._pending = {"snapshot": collections.deque(), "pause": collections.deque(),
                         "quality": collections.deque()}  # type: Dict[str, Deque[Tuple[str, Future[Any], Any]]]
        context = _CallbackContext()
        for field in list(vars(context)):  # the ten event callbacks, e.g. PlayStartCallback
            setattr(context, field, getattr(self, "_on_" + field[:-len("Callback")]))
        handle = _Q.SDKCreatePlayer(context)
        if not handle:
            raise SDKError("creating a player for %s" % device, ErrorCode.GENERAL)
        self._handle = handle  # type: int

    def __repr__(self) -> str:
        return "<Player of %s%s>" % (self.device, " closed" if self._closed else "")

    # ---- streams

    def preview(self, channel: int = 0, quality: int = Quality.HD, max_frames: int = 64) -> Stream:
        """Starts live video of `channel` at `quality`."""
        what = "preview of %s channel %d" % (self.device, channel)
        return self._start(Stream(self, what, "preview", max_frames), quality,
                           _Q.SDKPlayerStartPreview, channel, quality, None)

    def playback(self, channel: int, start: int, end: int, kind: int = PlaybackEvent.TIMING,
                 max_frames: int = 64) -> Stream:
        """Plays back the recordings of `channel` from `start` up to `end`
        (seconds since 1970-01-01 UTC); `kind` is a :data:`PlaybackEvent`.
        Asks the device for the client ID the playback needs first."""
        what = "playback of %s channel %d" % (self.device, channel)
        client = self.device._request("client ID of %s" % self.device, _same, _Q.SDKReqGetClientID,
                                      inline=True).result(_ANSWER_WAIT)
        return self._start(Stream(self, what, "playback", max_frames), Quality.NONE,
                           _Q.SDKPlayerStartPlayback, client, channel, kind, start, end, None)

    @property
    def stream(self) -> Optional[Stream]:
        """The stream that plays now, if any."""
        return self._stream

    def stop(self, timeout: float = _CLOSE_WAIT) -> None:
        """Stops the stream that plays, if any, and waits until it has ended."""
        stream = self._stream
        if stream is not None:
            self._stop(stream, timeout)

    def pause(self) -> "Future[None]":
        """Pauses a playback; resolves when the player reports the pause."""
        return self._expect("pause", "pausing the %s" % self._playing(), _Q.SDKPlayerPause)

    def resume(self) -> None:
        """Resumes a paused playback."""
        self._call("resuming the %s" % self._playing(), _Q.SDKPlayerResume)

    def seek(self, when: int) -> None:
        """Moves a playback to `when` (seconds since 1970-01-01 UTC, within its range)."""
        self._call("seeking the %s to %d" % (self._playing(), when), _Q.SDKPlayerSeek, when)

    def change_quality(self, quality: int) -> "Future[Union[Code, int]]":
        """Switches the stream to `quality`; resolves with it once the frames have it."""
        return self._expect("quality", "changing the %s to %s" % (self._playing(), _name(Quality, quality)),
                            _Q.SDKPlayerChangeQuality, quality)

    # ---- pictures and files

    def snapshot(self, path: PathLike) -> "Future[str]":
        """Writes the latest frame to `path`; resolves with the path written."""
        text = os.fsdecode(path)
        return self._expect("snapshot", "snapshot to %s" % text, _Q.SDKPlayerSnapshot, text, detail=text)

    def record(self, path: PathLike) -> Recording:
        """Starts recording the stream to the AVI file `path`."""
        recording = Recording(self, os.fsdecode(path))
        with self._ops:
            self._check_open("recording to %s" % recording.path)
            with self._state:
                if self._recording is not None:
                    raise SDKError("recording to %s" % recording.path, ErrorCode.REJECTED)
                self._recording = recording
            try:
                _check("recording to %s" % recording.path, _Q.SDKPlayerStartRecord(self._handle, recording.path))
            except BaseException:
                with self._state:
                    self._recording = None
                raise
        return recording

    # ---- lifecycle

    def close(self) -> None:
        """Ends a recording cleanly, stops the stream and deletes the player."""
        with self._ops:
            if self._closed:
                return
            try:
                recording = self._recording
                if recording is not None:
                    try:
                        recording.stop()
                    except (SDKError, concurrent.futures.TimeoutError):
                        pass  # its outcome is in its future
                stream = self._stream
                if stream is not None:
                    self._stop_call(stream)
            finally:
                _Q.SDKDeletePlayer(self._handle)
                self._closed = True
                self._abandon()
                self.device._forget(self)

    # ---- inside the layer

    def _check_open(self, what: str) -> None:
        if self._closed:
            raise SDKError(what, ErrorCode.DEV_NOT_FOUND)

    def _playing(self) -> str:
        stream = self._stream
        return stream.what if stream is not None else "stream of %s" % self.device

    def _call(self, what: str, call: Callable[..., int], *args: Any) -> None:
        with self._ops:
            self._check_open(what)
            _check(what, call(self._handle, *args))

    def _expect(self, kind: str, what: str, call: Callable[..., int], *args: Any,
                detail: Any = None) -> "Future[Any]":
        """Calls the SDK and returns a future for the event that answers it;
        `detail` goes with it to that event's handler."""
        future = Future()  # type: Future[Any]
        future.set_running_or_notify_cancel()
        entry = (what, future, detail)
        with self._ops:
            self._check_open(what)
            with self._state:
                self._pending[kind].append(entry)
            try:
                _check(what, call(self._handle, *args))
            except BaseException:
                with self._state:
                    self._pending[kind].remove(entry)
                raise
        return future

    def _start(self, stream: Stream, quality: int, call: Callable[..., int], *args: Any) -> Stream:
        with self._ops:
            self._check_open(stream.what)
            with self._state:
                if self._stream is not None:
                    raise SDKError(stream.what, ErrorCode.REJECTED)
                self._stream = stream
                self._quality = _member(Quality, quality)
                self._play_time = 0
            try:
                _check(stream.what, self.device._use(stream.what, lambda device: call(self._handle, device, *args)))
            except BaseException:
                with self._state:
                    self._stream = None
                raise
        return stream

    def _stop_call(self, stream: Stream) -> int:
        stop = _Q.SDKPlayerStopPreview if stream.kind == "preview" else _Q.SDKPlayerStopPlayback
        return stop(self._handle)

    def _stop(self, stream: Stream, timeout: float) -> None:
        with self._ops:
            if self._closed or self._stream is not stream:
                return
            result = self._stop_call(stream)
            if result < 0 and stream.active:
                raise SDKError("stopping the %s" % stream.what, result)
        _wait(stream._over, timeout)

    def _abandon(self) -> None:
        """After the delete, which delivers no more events: what was still
        waiting for one is settled here."""
        with self._state:
            stream, self._stream = self._stream, None
            recording, self._recording = self._recording, None
            pending = [entry for queue in self._pending.values() for entry in queue]
            for queue in self._pending.values():
                queue.clear()
        if stream is not None:
            stream._end(PlayResult.OK, None if stream._began else _canceled(stream.what))
        if recording is not None:
            recording._finish(ErrorCode.CANCELED, None)
        for what, future, _ in pending:
            _runtime.post(future.set_exception, _canceled(what))

    def _settle_next(self, kind: str, code: int, value: Callable[[Any], Any],
                     family: Type[Code] = ErrorCode) -> None:
        """Resolves the oldest future waiting for an event of `kind`: with
        `value(detail)` when `code` is 0, else with SDKError."""
        with self._state:
            queue = self._pending[kind]
            if not queue:
                return
            what, future, detail = queue.popleft()
        if code == 0:
            _runtime.post(future.set_result, value(detail))
        else:
            _runtime.post(future.set_exception, SDKError(what, code, family))

    # ---- the ten player events, on the SDK's threads

    def _on_PlayStart(self, handle: Any) -> None:
        stream = self._stream
        if stream is not None:
            stream._start()

    def _on_PlayStop(self, handle: Any, reason: int) -> None:
        with self._state:
            stream, self._stream = self._stream, None
        if stream is not None:
            fine = reason in (PlayResult.OK, PlayResult.FINISHED)
            stream._end(reason, None if fine else SDKError(stream.what, reason, PlayResult))

    def _on_PlayPaused(self, handle: Any) -> None:
        self._settle_next("pause", 0, _nothing)

    def _on_PlayTime(self, handle: Any, seconds: int) -> None:
        self._play_time = seconds & 0xFFFFFFFF  # a 32-bit count of seconds

    def _on_Snapshot(self, handle: Any, code: int, path: Optional[bytes]) -> None:
        self._settle_next("snapshot", code, lambda asked: _path_text(path, asked), SnapshotResult)

    def _on_RecordStart(self, handle: Any) -> None:
        recording = self._recording
        if recording is not None:
            recording.started = True

    def _on_RecordStop(self, handle: Any, code: int, path: Optional[bytes]) -> None:
        with self._state:
            recording, self._recording = self._recording, None
        if recording is not None:
            recording._finish(code, path)

    def _on_RecordDuration(self, handle: Any, seconds: int) -> None:
        recording = self._recording
        if recording is not None:
            recording.duration = seconds

    def _on_ChangeQuality(self, handle: Any, quality: int) -> None:
        self._quality = quality = _member(Quality, quality)
        self._settle_next("quality", 0, lambda asked: quality)

    def _on_ReceiveData(self, handle: Any, address: Optional[int], length: int) -> None:
        stream = self._stream
        if stream is None or not address:
            return
        # The SDK's buffer is valid only during this call.
        stream._push(Frame(ctypes.string_at(address, length), time.monotonic(), self._play_time, self._quality))
        recording = self._recording
        if recording is not None and recording.started:
            recording.frames += 1


def _name(family: Type[Code], code: int) -> str:
    member = _member(family, code)
    return member.name if isinstance(member, Code) else str(code)


from ._fleet import SimulatedDevice, simulated_fleet  # noqa: E402,F401  (the fleet of the simulated SDK)
