"""The process-wide part of the layer: the app context, the layer's thread,
the requests in flight, and the one way every blocking call waits."""

import collections
import itertools
import logging
import threading
import time
from concurrent.futures import Future
from typing import Any, Callable, Deque, Dict, List, Optional, Tuple, TypeVar

from ..QZOpenNative import QZOpenNative as _Q
from ._codes import ErrorCode, SDKError, _check

_log = logging.getLogger(__name__.rpartition(".")[0])

# How long a clean stop waits for the SDK's closing event before it goes on.
_CLOSE_WAIT = 10.0
# How long the layer waits for an answer it needs itself (a client ID).
_ANSWER_WAIT = 30.0
# Longest uninterrupted wait: Ctrl-C reaches a waiting thread at least this often.
_WAIT_SLICE = 0.25


class Deadline(object):
    """The end of a blocking call's time (none when `timeout` is None).

    Every wait of the layer goes through :meth:`wait`, in slices, so that
    Ctrl-C gets through everywhere (a lock's wait is not interruptible on
    every platform)."""

    __slots__ = ("_end",)

    def __init__(self, timeout: Optional[float]) -> None:
        self._end = None if timeout is None else time.monotonic() + timeout

    def left(self) -> Optional[float]:
        """Seconds left (0 once passed), None without a deadline."""
        return None if self._end is None else max(0.0, self._end - time.monotonic())

    def passes_within(self, seconds: float) -> bool:
        """True when the deadline comes before `seconds` from now."""
        return self._end is not None and time.monotonic() + seconds > self._end

    def wait(self, done: Callable[[], Any], block: Callable[[float], Any]) -> bool:
        """Calls `block(seconds)` until `done()` holds (True) or the deadline
        has passed (False); `block` returns early when woken."""
        while not done():
            left = _WAIT_SLICE if self._end is None else min(_WAIT_SLICE, self._end - time.monotonic())
            if left <= 0:
                return False
            block(left)
        return True


def _wait(event: threading.Event, timeout: Optional[float]) -> bool:
    """Waits up to `timeout` for `event`."""
    return Deadline(timeout).wait(event.is_set, event.wait)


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
                _log.exception("a hand-over failed")


class _Request(object):
    """A request in flight: its future and how the answer becomes its value."""

    __slots__ = ("future", "what", "convert", "owner", "inline", "fail")

    def __init__(self, what: str, convert: Callable[[int], Any], owner: object, inline: bool,
                 fail: Optional[Callable[[int], SDKError]] = None) -> None:
        self.future = Future()  # type: Future[Any]
        self.future.set_running_or_notify_cancel()  # the SDK cannot take a request back
        self.what = what
        self.convert = convert  # the answer's value into the future's
        self.owner = owner
        self.inline = inline  # the layer's own request: resolved on the SDK's thread
        self.fail = fail  # a failed answer's code into the future's error

    def settle(self, error: int, value: int) -> None:
        if error == ErrorCode.OK:
            self.future.set_result(self.convert(value))
        else:
            self.future.set_exception(SDKError(self.what, error) if self.fail is None else self.fail(error))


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


_C = TypeVar("_C", bound="_Closing")


class _Closing(object):
    """A context manager whose exit closes it."""

    def close(self) -> None:
        raise NotImplementedError

    def __enter__(self: _C) -> _C:
        return self

    def __exit__(self, *exc: Any) -> None:
        self.close()

