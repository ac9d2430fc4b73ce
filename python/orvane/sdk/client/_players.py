"""Players, their streams and recordings, and the frames they give."""

import collections
import concurrent.futures
import ctypes
import os
import threading
import time
from concurrent.futures import Future
from typing import (TYPE_CHECKING, Any, Callable, Deque, Dict, Iterator, NamedTuple, Optional, Tuple, Type,
                    Union)

from ..QZOpenNative import QZOpenNative as _Q
from ..QZOpenNative import SDKPlayerCallbackContext as _CallbackContext
from ._codes import (ClosedError, Code, ErrorCode, PlayResult, PlaybackEvent, Quality, RecordResult, SDKError,
                     SnapshotResult, _canceled, _check, _member, _name)
from ._runtime import _ANSWER_WAIT, _CLOSE_WAIT, Deadline, _Closing, _nothing, _runtime, _same, _wait

if TYPE_CHECKING:
    from ._devices import Device

PathLike = Union[str, bytes, "os.PathLike[Any]"]


def _path_text(path: Optional[bytes], fallback: str) -> str:
    """A path the SDK reported (UTF-8), or `fallback` when it gave none."""
    return fallback if path is None else path.decode("utf-8", "surrogateescape")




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
            raise ClosedError(what, "player of %s" % self.device)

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

    def _on_play_start(self, handle: Any) -> None:
        stream = self._stream
        if stream is not None:
            stream._start()

    def _on_play_stop(self, handle: Any, reason: int) -> None:
        with self._state:
            stream, self._stream = self._stream, None
        if stream is not None:
            fine = reason in (PlayResult.OK, PlayResult.FINISHED)
            stream._end(reason, None if fine else SDKError(stream.what, reason, PlayResult))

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
