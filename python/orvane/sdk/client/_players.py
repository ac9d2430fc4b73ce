"""Players, their streams and recordings, and the frames they give."""

import collections
import ctypes
import importlib
import io
import os
import threading
import time
from concurrent.futures import Future
from typing import (TYPE_CHECKING, Any, Callable, Deque, Dict, Iterator, NamedTuple, Optional, Tuple, Type,
                    Union, cast)

from ..QZOpenNative import QZOpenNative as _Q
from ..QZOpenNative import SDKPlayerCallbackContext as _CallbackContext
from . import _checks
from ._codes import (ClosedError, Code, ErrorCode, PlayResult, PlaybackEvent, Quality, RecordResult, SDKError,
                     SDKTimeoutError, SnapshotResult, _canceled, _check, _member, _name)
from ._runtime import (_ANSWER_WAIT, _CLOSE_WAIT, Deadline, _Closing, _Core, _forwarded, _Future, _log, _nothing,
                       _runtime, _wait, _watch)

if TYPE_CHECKING:
    from ._devices import Device, _DeviceCore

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


class _StreamState(object):
    """What a stream shares with the SDK's callbacks (see :class:`Stream`)."""

    def __init__(self, what: str, kind: str, max_frames: int) -> None:
        self.what = what
        self.kind = kind
        self.started = _Future()  # type: Future[None]
        self.ended = _Future()  # type: Future[Code]
        self.received = 0
        self.dropped = 0
        self.max = max_frames
        self.frames = collections.deque()  # type: Deque[Frame]
        self.ready = threading.Condition(threading.Lock())
        self.over = threading.Event()
        self.fault = None  # type: Optional[SDKError]
        self.reason = PlayResult.OK  # type: Union[Code, int]  # what ended it
        self.began = False

    def get(self, timeout: Optional[float]) -> Optional[Frame]:
        with self.ready:
            if not Deadline(timeout).wait(lambda: self.frames or self.over.is_set(), self.ready.wait):
                raise SDKTimeoutError("waiting for a frame of the %s" % self.what)
            if self.frames:
                return self.frames.popleft()
            if self.fault is not None:
                raise self.fault
            return None

    # ---- called on the SDK's threads

    def push(self, frame: Frame) -> None:
        with self.ready:
            self.received += 1
            if len(self.frames) >= self.max:
                self.frames.popleft()
                self.dropped += 1
            self.frames.append(frame)
            self.ready.notify()

    def start(self) -> None:
        with self.ready:  # ordered with end(), which settles `started` when the start never came
            if self.over.is_set():
                return
            self.began = True
        self.started.set_result(None)

    def end(self, reason: int, fault: Optional[SDKError]) -> None:
        with self.ready:
            if self.over.is_set():
                return
            self.fault = fault
            self.reason = _member(PlayResult, reason)
            self.over.set()
            self.ready.notify_all()
        if not self.began:
            self.started.set_exception(fault or SDKError(self.what, reason, PlayResult))
        if fault is None:
            _log.debug("%s: ended, %s", self.what, _name(PlayResult, reason))
            self.ended.set_result(PlayResult(reason))
        else:
            _log.warning("%s", fault)
            self.ended.set_exception(fault)


class Stream(object):
    """One preview or playback of a :class:`Player`, which it keeps open.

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

    def __init__(self, player: "Player", what: str, kind: str, max_frames: int = 64) -> None:
        self._player = player
        self._state = _StreamState(what, kind, max_frames)

    def __repr__(self) -> str:
        return "<Stream: %s%s>" % (self.what, "" if self.active else " ended")

    what = cast(str, _forwarded("_state", "what", "What plays, e.g. ``preview of 192.0.2.10:80 channel 0``."))
    kind = cast(str, _forwarded("_state", "kind", '``"preview"`` or ``"playback"``.'))
    started = cast("Future[None]", _forwarded("_state", "started", "Resolves when the stream has started."))
    ended = cast("Future[Code]", _forwarded("_state", "ended", "Resolves when the stream has ended."))
    received = cast(int, _forwarded("_state", "received", "The frames that arrived so far."))
    dropped = cast(int, _forwarded("_state", "dropped", "The frames dropped for newer ones in a full buffer."))

    def get(self, timeout: Optional[float] = None) -> Optional[Frame]:
        """The next frame; None once the stream has ended and every frame was
        taken; :class:`SDKTimeoutError` (a
        :class:`concurrent.futures.TimeoutError`) after `timeout` seconds
        without one."""
        return self._state.get(timeout)

    def __iter__(self) -> Iterator[Frame]:
        while True:
            frame = self.get()
            if frame is None:
                return
            yield frame

    @property
    def active(self) -> bool:
        """True until the stream has ended."""
        return not self._state.over.is_set()

    def stop(self, timeout: Optional[float] = _CLOSE_WAIT) -> Union[Code, int]:
        """Stops the stream, waits until it has ended and returns the
        :data:`PlayResult` that ended it: ``OK`` for this stop, or the reason
        of an end that came first (``FINISHED``, or a refusal or fault, which
        ``ended`` holds as SDKError). Raises SDKError only when the SDK
        refuses the stop and the stream goes on; :class:`SDKTimeoutError`
        when it has not ended after `timeout` seconds."""
        return self._player._core.stop_stream(self._state, timeout)


class _RecordingState(object):
    """What a recording shares with the SDK's callbacks (see :class:`Recording`)."""

    def __init__(self, path: str) -> None:
        self.path = path
        self.finished = _Future()  # type: Future[RecordingResult]
        self.duration = 0
        self.frames = 0
        self.started = False
        self.done = threading.Event()
        self.outcome = None  # type: Union[RecordingResult, SDKError, None]

    def result(self, timeout: Optional[float]) -> RecordingResult:
        if not _wait(self.done, timeout):
            raise SDKTimeoutError("stopping the recording to %s" % self.path)
        if isinstance(self.outcome, SDKError):
            raise self.outcome
        assert self.outcome is not None
        return self.outcome

    # ---- called on the SDK's threads (or by the player's close)

    def finish(self, code: int, path: Optional[bytes]) -> None:
        if self.done.is_set():
            return
        what = "recording to %s" % self.path
        if code in (RecordResult.OK, RecordResult.END_WITH_FULL_DISK):
            self.outcome = RecordingResult(_path_text(path, self.path), self.duration, self.frames,
                                           RecordResult(code))
            log = _log.debug if code == RecordResult.OK else _log.warning
            log("%s: ended, %s, %d s, %d frames", what, _name(RecordResult, code), self.duration, self.frames)
            self.finished.set_result(self.outcome)
        else:
            family = ErrorCode if code == ErrorCode.CANCELED else RecordResult
            self.outcome = SDKError(what, code, family)
            _log.warning("%s", self.outcome)
            self.finished.set_exception(self.outcome)
        self.done.set()


class Recording(object):
    """A recording to a file, made by :meth:`Player.record`; it keeps the
    player open.

    ``finished`` resolves with a :class:`RecordingResult`, also when the SDK
    ends the recording by itself; it fails with :class:`SDKError` (named by
    its ``QZPLAYER_RECORD_*`` code) for a recording too short to keep, one
    that could not be written, and any other fault."""

    def __init__(self, player: "Player", state: _RecordingState) -> None:
        self._player = player
        self._state = state

    def __repr__(self) -> str:
        return "<Recording to %s%s>" % (self.path, " finished" if self._state.done.is_set() else "")

    path = cast(str, _forwarded("_state", "path", "The file the recording goes to."))
    finished = cast("Future[RecordingResult]",
                    _forwarded("_state", "finished", "Resolves when the recording has ended."))
    duration = cast(int, _forwarded("_state", "duration", "Whole seconds recorded so far."))
    frames = cast(int, _forwarded("_state", "frames", "Frames written so far."))
    started = cast(bool, _forwarded("_state", "started", "True once the SDK has made the file."))

    def stop(self, timeout: Optional[float] = _CLOSE_WAIT) -> RecordingResult:
        """Stops the recording (unless it has ended or is ending already),
        waits for its end and returns its result; raises what ``finished``
        would. Raises the SDK's refusal only when the SDK refuses the stop and
        the recording goes on; :class:`SDKTimeoutError` when it has not ended
        after `timeout` seconds."""
        return self._player._core.stop_recording(self._state, timeout)


# The player's ten event callbacks, and the method of _PlayerCore that handles each.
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


class _PlayerCore(_Core):
    """A player's handle and what its events change; its lock orders the
    player's calls with its delete."""

    def __init__(self, device: "_DeviceCore") -> None:
        super().__init__(device, threading.RLock())
        self.device = device
        self.state = threading.Lock()  # what the SDK's callbacks touch
        self.stream = None  # type: Optional[_StreamState]
        self.recording = None  # type: Optional[_RecordingState]
        self.quality = Quality.NONE  # type: int
        self.play_time = 0
        self.pending = {"snapshot": collections.deque(), "pause": collections.deque(),
                        "quality": collections.deque()}  # type: Dict[str, Deque[Tuple[str, Future[Any], Any]]]
        context = _CallbackContext()
        for field, handler in _EVENTS:
            setattr(context, field, getattr(self, handler))
        handle = _Q.SDKCreatePlayer(context)
        if not handle:
            raise SDKError("creating a player for %s" % device, ErrorCode.GENERAL)
        self.handle = handle  # type: int  # 0 once deleted

    def __repr__(self) -> str:
        return "<Player of %s%s>" % (self.device, " closed" if self.closed else "")

    def check_open(self, what: str) -> None:
        if not self.handle or self.closing or _runtime.inherited(self.generation):
            raise ClosedError(what, "player of %s" % self.device)

    def playing(self) -> str:
        stream = self.stream
        return stream.what if stream is not None else "stream of %s" % self.device

    def hint(self, result: int) -> Optional[str]:
        """What to do about a rejected call, where the player knows."""
        if result == ErrorCode.REJECTED and self.stream is None:
            return "nothing plays: start a preview or a playback first"
        return None

    def checked(self, what: str, result: int) -> None:
        _log.debug("%s: %d", what, result)
        _check(what, result, hint=self.hint(result))

    def call(self, what: str, call: Callable[..., int], *args: Any) -> None:
        with self.lock:
            self.check_open(what)
            self.checked(what, call(self.handle, *args))

    def expect(self, kind: str, what: str, call: Callable[..., int], *args: Any, detail: Any = None) -> "Future[Any]":
        """Calls the SDK and returns a future for the event that answers it;
        `detail` goes with it to that event's handler."""
        future = _Future()  # type: Future[Any]
        entry = (what, future, detail)
        with self.lock:
            self.check_open(what)
            with self.state:
                self.pending[kind].append(entry)
            try:
                self.checked(what, call(self.handle, *args))
            except BaseException:
                with self.state:
                    self.pending[kind].remove(entry)
                raise
        return future

    def start(self, stream: _StreamState, quality: int, call: Callable[..., int], *args: Any) -> None:
        with self.lock:
            self.check_open(stream.what)
            with self.state:
                if self.stream is not None:
                    raise SDKError(stream.what, ErrorCode.REJECTED, hint="the %s plays: stop it first" % self.stream.what)
                self.stream = stream
                self.quality = _member(Quality, quality)
                self.play_time = 0
            try:
                result = self.device.use(stream.what, lambda device: call(self.handle, device, *args))
                _log.debug("%s: %d", stream.what, result)
                _check(stream.what, result)
            except BaseException:
                with self.state:
                    self.stream = None
                raise

    def stop_call(self, stream: _StreamState) -> int:
        stop = _Q.SDKPlayerStopPreview if stream.kind == "preview" else _Q.SDKPlayerStopPlayback
        return stop(self.handle)

    def stop_stream(self, stream: _StreamState, timeout: Optional[float]) -> Union[Code, int]:
        self.stop_until_over(stream.what, lambda: self.stream is stream and not stream.over.is_set(),
                             lambda: self.stop_call(stream), stream.over, timeout)
        return stream.reason

    def stop_until_over(self, what: str, running: Callable[[], bool], stop: Callable[[], int],
                        over: threading.Event, timeout: Optional[float]) -> None:
        """Calls `stop` while the player is open and `running()` holds, then
        waits up to `timeout` for `over`. The SDK also refuses a stop while it
        is reporting an end of its own (a recording that ended by itself, a
        stream the camera refused, the end of a playback), so a refusal is
        raised only when no end comes: then the thing really goes on."""
        deadline = Deadline(timeout)
        refusal = None  # type: Optional[SDKError]
        with self.lock:
            if self.handle and running():
                result = stop()
                _log.debug("stopping the %s: %d", what, result)
                if result < 0:
                    refusal = SDKError("stopping the %s" % what, result)
        if not deadline.wait(over.is_set, over.wait):
            if refusal is not None:
                _log.warning("%s; the %s goes on", refusal, what)
                raise refusal
            raise SDKTimeoutError("stopping the %s" % what)

    def record(self, path: str) -> _RecordingState:
        recording = _RecordingState(path)
        what = "recording to %s" % path
        with self.lock:
            self.check_open(what)
            with self.state:
                if self.recording is not None:
                    raise SDKError(what, ErrorCode.REJECTED,
                                   hint="the recording to %s runs: stop it first" % self.recording.path)
                self.recording = recording
            try:
                self.checked(what, _Q.SDKPlayerStartRecord(self.handle, path))
            except BaseException:
                with self.state:
                    self.recording = None
                raise
        return recording

    def stop_recording(self, recording: _RecordingState, timeout: Optional[float]) -> RecordingResult:
        self.stop_until_over("recording to %s" % recording.path, lambda: not recording.done.is_set(),
                             lambda: _Q.SDKPlayerStopRecord(self.handle), recording.done, timeout)
        return recording.result(0)

    # ---- closing, also step by step for the exit of the process

    def finish_recording(self) -> Optional[threading.Event]:
        """Asks the SDK to end the recording, if one goes on; returns what
        to wait for."""
        with self.lock:
            recording = self.recording
            if recording is None or recording.done.is_set() or not self.handle:
                return None
            _Q.SDKPlayerStopRecord(self.handle)  # its outcome goes to `finished`
        return recording.done

    def stop_playing(self) -> None:
        """Asks the SDK to stop the stream, if one plays; the delete ends it."""
        with self.lock:
            stream = self.stream
            if stream is not None and self.handle:
                self.stop_call(stream)

    def _end(self, inherited: bool) -> None:
        if not inherited:  # the parent's player: its recording is the parent's file
            done = self.finish_recording()
            if done is not None:
                _wait(done, _CLOSE_WAIT)
            self.stop_playing()
            with self.lock:
                handle, self.handle = self.handle, 0
                if handle:
                    _Q.SDKDeletePlayer(handle)
        else:
            self.handle = 0
        self.abandon()

    def abandon(self) -> None:
        """After the delete, which delivers no more events: what was still
        waiting for one is settled here."""
        with self.state:
            stream, self.stream = self.stream, None
            recording, self.recording = self.recording, None
            pending = [entry for queue in self.pending.values() for entry in queue]
            for queue in self.pending.values():
                queue.clear()
        if stream is not None:
            stream.end(PlayResult.OK, None if stream.began else _canceled(stream.what))
        if recording is not None:
            recording.finish(ErrorCode.CANCELED, None)
        for what, future, _ in pending:
            future.set_exception(_canceled(what))

    def settle_next(self, kind: str, code: int, value: Callable[[Any], Any], family: Type[Code] = ErrorCode) -> None:
        """Resolves the oldest future waiting for an event of `kind`: with
        `value(detail)` when `code` is 0, else with SDKError."""
        with self.state:
            queue = self.pending[kind]
            if not queue:
                return
            what, future, detail = queue.popleft()
        if code == 0:
            future.set_result(value(detail))
        else:
            future.set_exception(SDKError(what, code, family))

    # ---- the ten player events, on the SDK's threads

    def _on_play_start(self, handle: Any) -> None:
        stream = self.stream
        if stream is not None:
            stream.start()

    def _on_play_stop(self, handle: Any, reason: int) -> None:
        with self.state:
            stream, self.stream = self.stream, None
        if stream is not None:
            fine = reason in (PlayResult.OK, PlayResult.FINISHED)
            hint = self.device.state_hint() if reason == PlayResult.AUTH_FAILED else None
            stream.end(reason, None if fine else SDKError(stream.what, reason, PlayResult, hint))

    def _on_play_paused(self, handle: Any) -> None:
        self.settle_next("pause", 0, _nothing)

    def _on_play_time(self, handle: Any, seconds: int) -> None:
        self.play_time = seconds & 0xFFFFFFFF  # a 32-bit count of seconds

    def _on_snapshot(self, handle: Any, code: int, path: Optional[bytes]) -> None:
        self.settle_next("snapshot", code, lambda asked: _path_text(path, asked), SnapshotResult)

    def _on_record_start(self, handle: Any) -> None:
        recording = self.recording
        if recording is not None:
            recording.started = True

    def _on_record_stop(self, handle: Any, code: int, path: Optional[bytes]) -> None:
        with self.state:
            recording, self.recording = self.recording, None
        if recording is not None:
            recording.finish(code, path)

    def _on_record_duration(self, handle: Any, seconds: int) -> None:
        recording = self.recording
        if recording is not None:
            recording.duration = seconds

    def _on_change_quality(self, handle: Any, quality: int) -> None:
        self.quality = quality = _member(Quality, quality)
        self.settle_next("quality", 0, lambda asked: quality)

    def _on_receive_data(self, handle: Any, address: Optional[int], length: int) -> None:
        stream = self.stream
        if stream is None or not address:
            return
        # The SDK's buffer is valid only during this call.
        stream.push(Frame(ctypes.string_at(address, length), time.monotonic(), self.play_time, self.quality))
        recording = self.recording
        if recording is not None and recording.started:
            recording.frames += 1


class Player(_Closing):
    """A video player of one device, made by :meth:`Device.player`; it keeps
    the device open.

    One stream plays at a time (:meth:`preview` or :meth:`playback`).
    Leaving the ``with`` block (also by an exception or Ctrl-C) ends a
    recording cleanly, stops the stream and deletes the player; its futures
    still pending then fail with ``IPC_EC_CANCELED``. A player dropped
    unclosed is closed so, with a :class:`ResourceWarning`."""

    def __init__(self, device: "Device") -> None:
        self.device = device
        self._core = _PlayerCore(device._core)  # type: _PlayerCore
        self._stream = None  # type: Optional[Stream]
        _watch(self, self._core)

    def __repr__(self) -> str:
        return repr(self._core)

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
        client = self.device.client_id().result(_ANSWER_WAIT)
        return self._start(Stream(self, what, "playback", max_frames), Quality.NONE,
                           _Q.SDKPlayerStartPlayback, client, channel, kind, start, end, None)

    @property
    def stream(self) -> Optional[Stream]:
        """The stream that plays now, if any."""
        stream = self._stream
        return stream if stream is not None and stream._state is self._core.stream else None

    def stop(self, timeout: Optional[float] = _CLOSE_WAIT) -> Optional[Union[Code, int]]:
        """Stops the stream that plays, if any, as :meth:`Stream.stop` does;
        None when none plays."""
        stream = self._core.stream
        return None if stream is None else self._core.stop_stream(stream, timeout)

    def pause(self) -> "Future[None]":
        """Pauses a playback; resolves when the player reports the pause."""
        return self._core.expect("pause", "pausing the %s" % self._core.playing(), _Q.SDKPlayerPause)

    def resume(self) -> None:
        """Resumes a paused playback."""
        self._core.call("resuming the %s" % self._core.playing(), _Q.SDKPlayerResume)

    def seek(self, when: int) -> None:
        """Moves a playback to `when` (seconds since 1970-01-01 UTC, within its range)."""
        when = _checks.integer("when", when, 0, _checks.INT64_MAX)
        self._core.call("seeking the %s to %d" % (self._core.playing(), when), _Q.SDKPlayerSeek, when)

    def change_quality(self, quality: int) -> "Future[Union[Code, int]]":
        """Switches the stream to `quality`; resolves with it once the frames have it."""
        quality = _checks.one_of("quality", quality, _QUALITIES)
        what = "changing the %s to %s" % (self._core.playing(), _name(Quality, quality))
        return self._core.expect("quality", what, _Q.SDKPlayerChangeQuality, quality)

    # ---- pictures and files

    def snapshot(self, path: PathLike) -> "Future[str]":
        """Writes the latest frame to `path`; resolves with the path written."""
        text = _checks.path("path", path)
        return self._core.expect("snapshot", "snapshot to %s" % text, _Q.SDKPlayerSnapshot, text, detail=text)

    def record(self, path: PathLike) -> Recording:
        """Starts recording the stream that plays to the AVI file `path`."""
        return Recording(self, self._core.record(_checks.path("path", path)))

    # ---- lifecycle

    def close(self) -> None:
        """Ends a recording cleanly, stops the stream and deletes the player.
        A close that was interrupted (Ctrl-C) is finished by the next one."""
        self._core.close()

    def _start(self, stream: Stream, quality: int, call: Callable[..., int], *args: Any) -> Stream:
        self._core.start(stream._state, quality, call, *args)
        self._stream = stream
        return stream
