"""Players, their streams and recordings, and the frames they give."""

import collections
import concurrent.futures
import ctypes
import importlib
import io
import os
import threading
import time
from concurrent.futures import Future
from typing import (TYPE_CHECKING, Any, Callable, Deque, Dict, Iterator, NamedTuple, Optional, Tuple, Type,
                    Union)

from ..QZOpenNative import QZOpenNative as _Q
from ..QZOpenNative import SDKPlayerCallbackContext as _CallbackContext
from . import _checks
from ._codes import (ClosedError, Code, ErrorCode, PlayResult, PlaybackEvent, Quality, RecordResult, SDKError,
                     SnapshotResult, _canceled, _check, _member, _name)
from ._runtime import _ANSWER_WAIT, _CLOSE_WAIT, Deadline, _Closing, _log, _nothing, _runtime, _same

if TYPE_CHECKING:
    from ._devices import Device

PathLike = Union[str, bytes, "os.PathLike[Any]"]


def _path_text(path: Optional[bytes], fallback: str) -> str:
    """A path the SDK reported (UTF-8), or `fallback` when it gave none."""
    return fallback if path is None else path.decode("utf-8", "surrogateescape")


# The qualities a stream can be asked for.
_QUALITIES = (Quality.VGA, Quality.HD)
# Times of a playback: seconds since 1970-01-01 UTC, as the SDK's 32-bit ints hold them.
_TIME_MAX = _checks.INT32_MAX


def _optional(module: str, package: str, needed_by: str) -> Any:
    """The module `module` of the optional `package`; ImportError naming the
    package when it is not installed."""
    try:
        return importlib.import_module(module)
    except ImportError as e:
        raise ImportError("%s needs %s, which is not installed (pip install %s)" % (needed_by, package, package),
                          name=module) from e


def _max_frames(value: int) -> int:
    return _checks.integer("max_frames", value, 1, _checks.INT64_MAX)


class Frame(NamedTuple):
    """One picture of a stream (a JPEG in the simulated SDK).

    ``received`` is :func:`time.monotonic` at its arrival. ``stream_time`` is
    the latest play time the player had reported by then, in seconds since
    1970-01-01 UTC (0 before the first report): the SDK reports it just after
    the first frame of each new second, so that frame still carries the second
    before. ``quality`` is the stream's quality (``Quality.NONE`` in a
    playback until a quality change).

    ``data`` holds the bytes the SDK handed over, as they were: one JPEG
    picture each with the simulated SDK. :meth:`image` and :meth:`array`
    decode such a frame; they need Pillow (and NumPy) installed."""
    data: bytes
    received: float
    stream_time: int
    quality: int

    def image(self) -> Any:
        """The frame decoded as an RGB ``PIL.Image.Image``; ImportError when
        Pillow is not installed, ValueError for a frame that is not a JPEG
        picture."""
        if not self.data.startswith(b"\xff\xd8\xff"):
            raise ValueError("the frame is not a JPEG picture (%d bytes starting %r): only JPEG frames decode"
                             % (len(self.data), self.data[:8]))
        pil = _optional("PIL.Image", "Pillow", "Frame.image()")
        try:
            picture = pil.open(io.BytesIO(self.data))
            picture.load()
        except Exception as e:  # Pillow raises OSError, SyntaxError and others for broken data
            raise ValueError("the frame's JPEG picture (%d bytes) does not decode: %s" % (len(self.data), e)) from e
        return picture if picture.mode == "RGB" else picture.convert("RGB")

    def array(self) -> Any:
        """The frame decoded as a NumPy array of height x width x 3 uint8 (RGB);
        needs NumPy and Pillow (ImportError naming the one missing)."""
        numpy = _optional("numpy", "numpy", "Frame.array()")
        return numpy.asarray(self.image(), dtype=numpy.uint8)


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
        self._reason = PlayResult.OK  # type: Union[Code, int]
        self._began = False

    def get(self, timeout: Optional[float] = None) -> Optional[Frame]:
        """The next frame; None once the stream has ended and every frame was
        taken; :class:`concurrent.futures.TimeoutError` after `timeout`
        seconds without one."""
        with self._ready:
            if not Deadline(timeout).wait(lambda: self._frames or self._over.is_set(), self._ready.wait):
                raise concurrent.futures.TimeoutError("no frame of the %s" % self.what)
            if self._frames:
                return self._frames.popleft()
            if self._fault is not None:
                raise self._fault
            return None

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

    def stop(self, timeout: float = _CLOSE_WAIT) -> Union[Code, int]:
        """Stops the stream, waits (up to `timeout`) until it has ended and
        returns the :data:`PlayResult` that ended it: ``OK`` for this stop,
        or the reason of an end that came first (``FINISHED``, or a refusal or
        fault, which ``ended`` holds as SDKError). Raises SDKError only when
        the SDK refuses the stop and the stream goes on;
        :class:`concurrent.futures.TimeoutError` when it does not end in time."""
        return self._player._stop(self, timeout)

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
            self._reason = _member(PlayResult, reason)
            self._over.set()
            self._ready.notify_all()
        if not self._began:
            _runtime.post(self.started.set_exception, fault or SDKError(self.what, reason, PlayResult))
        if fault is None:
            _log.debug("%s: ended, %s", self.what, _name(PlayResult, reason))
            _runtime.post(self.ended.set_result, PlayResult(reason))
        else:
            _log.warning("%s", fault)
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
        """Stops the recording (unless it has ended or is ending already),
        waits up to `timeout` for its end and returns its result; raises what
        ``finished`` would. Raises the SDK's refusal only when the SDK refuses
        the stop and the recording goes on;
        :class:`concurrent.futures.TimeoutError` when it does not end in time."""
        player = self._player
        _stop_until_over(player, "recording to %s" % self.path, lambda: not self._done.is_set(),
                         lambda: _Q.SDKPlayerStopRecord(player._handle), self._done, timeout)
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
            log = _log.debug if code == RecordResult.OK else _log.warning
            log("%s: ended, %s, %d s, %d frames", what, _name(RecordResult, code), self.duration, self.frames)
            _runtime.post(self.finished.set_result, self._outcome)
        else:
            family = ErrorCode if code == ErrorCode.CANCELED else RecordResult
            self._outcome = SDKError(what, code, family)
            _log.warning("%s", self._outcome)
            _runtime.post(self.finished.set_exception, self._outcome)
        self._done.set()


def _stop_until_over(player: "Player", what: str, running: Callable[[], bool], stop: Callable[[], int],
                     over: threading.Event, timeout: float) -> None:
    """Calls `stop` while the player is open and `running()` holds, then
    waits up to `timeout` for `over`. The SDK also refuses a stop while it is
    reporting an end of its own (a recording that ended by itself, a stream
    the camera refused, the end of a playback), so a refusal is raised only
    when no end comes: then the thing really goes on."""
    deadline = Deadline(timeout)
    refusal = None  # type: Optional[SDKError]
    with player._ops:
        if not player._closed and running():
            result = stop()
            _log.debug("stopping the %s: %d", what, result)
            if result < 0:
                refusal = SDKError("stopping the %s" % what, result)
    if not deadline.wait(over.is_set, over.wait):
        if refusal is not None:
            _log.warning("%s; the %s goes on", refusal, what)
            raise refusal
        raise concurrent.futures.TimeoutError("the %s did not end" % what)


# The player's ten event callbacks, and the method of Player that handles each.
_EVENTS = (
    ("PlayStartCallback", "_on_play_start"),
    ("PlayStopCallback", "_on_play_stop"),
    ("PlayPausedCallback", "_on_play_paused"),
    ("PlayTimeCallback", "_on_play_time"),
    ("SnapshotCallback", "_on_snapshot"),
    ("RecordStartCallback", "_on_record_start"),
    ("RecordStopCallback", "_on_record_stop"),
    ("RecordDurationCallback", "_on_record_duration"),
    ("ChangeQualityCallback", "_on_change_quality"),
    ("ReceiveDataCallback", "_on_receive_data"),
)


class Player(_Closing):
    """A video player of one device, made by :meth:`Device.player`.

    One stream plays at a time (:meth:`preview` or :meth:`playback`).
    Leaving the ``with`` block (also by an exception or Ctrl-C) ends a
    recording cleanly, stops the stream and deletes the player; its futures
    still pending then fail with ``IPC_EC_CANCELED``."""

    def __init__(self, device: "Device") -> None:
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
        for field, handler in _EVENTS:
            setattr(context, field, getattr(self, handler))
        handle = _Q.SDKCreatePlayer(context)
        if not handle:
            raise SDKError("creating a player for %s" % device, ErrorCode.GENERAL)
        self._handle = handle  # type: int

    def __repr__(self) -> str:
        return "<Player of %s%s>" % (self.device, " closed" if self._closed else "")

    # ---- streams

    def preview(self, channel: int = 0, quality: int = Quality.HD, max_frames: int = 64) -> Stream:
        """Starts live video of `channel` (0 or more) at `quality` (VGA or HD)."""
        channel = _checks.integer("channel", channel, 0)
        quality = _checks.one_of("quality", quality, _QUALITIES)
        what = "preview of %s channel %d" % (self.device, channel)
        return self._start(Stream(self, what, "preview", _max_frames(max_frames)), quality,
                           _Q.SDKPlayerStartPreview, channel, quality, None)

    def playback(self, channel: int, start: int, end: int, kind: int = PlaybackEvent.TIMING,
                 max_frames: int = 64) -> Stream:
        """Plays back the recordings of `channel` from `start` up to `end`
        (seconds since 1970-01-01 UTC); `kind` is a :data:`PlaybackEvent`.
        Asks the device for the client ID the playback needs first."""
        channel = _checks.integer("channel", channel, 0)
        start, end = _checks.integer("start", start, 0, _TIME_MAX), _checks.integer("end", end, 0, _TIME_MAX)
        kind = _checks.one_of("kind", kind, list(PlaybackEvent))
        max_frames = _max_frames(max_frames)
        what = "playback of %s channel %d" % (self.device, channel)
        client = self.device._request("client ID of %s" % self.device, _same, _Q.SDKReqGetClientID,
                                      inline=True).result(_ANSWER_WAIT)
        return self._start(Stream(self, what, "playback", max_frames), Quality.NONE,
                           _Q.SDKPlayerStartPlayback, client, channel, kind, start, end, None)

    @property
    def stream(self) -> Optional[Stream]:
        """The stream that plays now, if any."""
        return self._stream

    def stop(self, timeout: float = _CLOSE_WAIT) -> Optional[Union[Code, int]]:
        """Stops the stream that plays, if any, as :meth:`Stream.stop` does;
        None when none plays."""
        stream = self._stream
        return None if stream is None else self._stop(stream, timeout)

    def pause(self) -> "Future[None]":
        """Pauses a playback; resolves when the player reports the pause."""
        return self._expect("pause", "pausing the %s" % self._playing(), _Q.SDKPlayerPause)

    def resume(self) -> None:
        """Resumes a paused playback."""
        self._call("resuming the %s" % self._playing(), _Q.SDKPlayerResume)

    def seek(self, when: int) -> None:
        """Moves a playback to `when` (seconds since 1970-01-01 UTC, within its range)."""
        when = _checks.integer("when", when, 0, _checks.INT64_MAX)
        self._call("seeking the %s to %d" % (self._playing(), when), _Q.SDKPlayerSeek, when)

    def change_quality(self, quality: int) -> "Future[Union[Code, int]]":
        """Switches the stream to `quality`; resolves with it once the frames have it."""
        quality = _checks.one_of("quality", quality, _QUALITIES)
        return self._expect("quality", "changing the %s to %s" % (self._playing(), _name(Quality, quality)),
                            _Q.SDKPlayerChangeQuality, quality)

    # ---- pictures and files

    def snapshot(self, path: PathLike) -> "Future[str]":
        """Writes the latest frame to `path`; resolves with the path written."""
        text = _checks.path("path", path)
        return self._expect("snapshot", "snapshot to %s" % text, _Q.SDKPlayerSnapshot, text, detail=text)

    def record(self, path: PathLike) -> Recording:
        """Starts recording the stream that plays to the AVI file `path`."""
        recording = Recording(self, _checks.path("path", path))
        what = "recording to %s" % recording.path
        with self._ops:
            self._check_open(what)
            with self._state:
                if self._recording is not None:
                    raise SDKError(what, ErrorCode.REJECTED,
                                   hint="the recording to %s runs: stop it first" % self._recording.path)
                self._recording = recording
            try:
                result = _Q.SDKPlayerStartRecord(self._handle, recording.path)
                _log.debug("%s: %d", what, result)
                _check(what, result, hint=self._hint(result))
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
                    except (SDKError, concurrent.futures.TimeoutError) as e:
                        _log.debug("closing %r: %s", self, e)  # its outcome is in its future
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
            raise ClosedError(what, "player of %s" % self.device)

    def _playing(self) -> str:
        stream = self._stream
        return stream.what if stream is not None else "stream of %s" % self.device

    def _hint(self, result: int) -> Optional[str]:
        """What to do about a rejected call, where the player knows."""
        if result != ErrorCode.REJECTED:
            return None
        if self._stream is None:
            return "nothing plays: start a preview or a playback first"
        return None

    def _call(self, what: str, call: Callable[..., int], *args: Any) -> None:
        with self._ops:
            self._check_open(what)
            result = call(self._handle, *args)
            _log.debug("%s: %d", what, result)
            _check(what, result, hint=self._hint(result))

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
                result = call(self._handle, *args)
                _log.debug("%s: %d", what, result)
                _check(what, result, hint=self._hint(result))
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
                    raise SDKError(stream.what, ErrorCode.REJECTED,
                                   hint="the %s plays: stop it first" % self._stream.what)
                self._stream = stream
                self._quality = _member(Quality, quality)
                self._play_time = 0
            try:
                result = self.device._use(stream.what, lambda device: call(self._handle, device, *args))
                _log.debug("%s: %d", stream.what, result)
                _check(stream.what, result)
            except BaseException:
                with self._state:
                    self._stream = None
                raise
        return stream

    def _stop_call(self, stream: Stream) -> int:
        stop = _Q.SDKPlayerStopPreview if stream.kind == "preview" else _Q.SDKPlayerStopPlayback
        return stop(self._handle)

    def _stop(self, stream: Stream, timeout: float) -> Union[Code, int]:
        _stop_until_over(self, stream.what, lambda: self._stream is stream and stream.active,
                         lambda: self._stop_call(stream), stream._over, timeout)
        return stream._reason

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

    def _on_play_start(self, handle: Any) -> None:
        stream = self._stream
        if stream is not None:
            stream._start()

    def _on_play_stop(self, handle: Any, reason: int) -> None:
        with self._state:
            stream, self._stream = self._stream, None
        if stream is not None:
            fine = reason in (PlayResult.OK, PlayResult.FINISHED)
            hint = self.device._state_hint() if reason == PlayResult.AUTH_FAILED else None
            stream._end(reason, None if fine else SDKError(stream.what, reason, PlayResult, hint))

    def _on_play_paused(self, handle: Any) -> None:
        self._settle_next("pause", 0, _nothing)

    def _on_play_time(self, handle: Any, seconds: int) -> None:
        self._play_time = seconds & 0xFFFFFFFF  # a 32-bit count of seconds

    def _on_snapshot(self, handle: Any, code: int, path: Optional[bytes]) -> None:
        self._settle_next("snapshot", code, lambda asked: _path_text(path, asked), SnapshotResult)

    def _on_record_start(self, handle: Any) -> None:
        recording = self._recording
        if recording is not None:
            recording.started = True

    def _on_record_stop(self, handle: Any, code: int, path: Optional[bytes]) -> None:
        with self._state:
            recording, self._recording = self._recording, None
        if recording is not None:
            recording._finish(code, path)

    def _on_record_duration(self, handle: Any, seconds: int) -> None:
        recording = self._recording
        if recording is not None:
            recording.duration = seconds

    def _on_change_quality(self, handle: Any, quality: int) -> None:
        self._quality = quality = _member(Quality, quality)
        self._settle_next("quality", 0, lambda asked: quality)

    def _on_receive_data(self, handle: Any, address: Optional[int], length: int) -> None:
        stream = self._stream
        if stream is None or not address:
            return
        # The SDK's buffer is valid only during this call.
        stream._push(Frame(ctypes.string_at(address, length), time.monotonic(), self._play_time, self._quality))
        recording = self._recording
        if recording is not None and recording.started:
            recording.frames += 1
