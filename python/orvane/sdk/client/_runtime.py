"""The process-wide part of the layer: the app context, the layer's thread,
the requests in flight, and the one way every blocking call waits."""

import collections
import functools
import heapq
import itertools
import logging
import numbers
import os
import threading
import time
import warnings
import weakref
from concurrent.futures import Future
from typing import Any, Callable, Deque, Dict, List, Optional, Tuple, TypeVar, Union

from ..QZOpenNative import QZOpenNative as _Q
from ._codes import ErrorCode, SDKError, SDKTimeoutError, _check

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


class _Default(object):
    """The default of a request's `timeout`: the session's."""

    def __repr__(self) -> str:
        return "SESSION_TIMEOUT"


SESSION_TIMEOUT = _Default()
Timeout = Union[float, None, _Default]


def _timeout_arg(name: str, value: Optional[float]) -> Optional[float]:
    """`value` as seconds (None: no limit); TypeError or ValueError naming `name` otherwise."""
    if value is None:
        return None
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError("%s must be a number of seconds or None, not %s" % (name, type(value).__name__))
    seconds = float(value)
    if not seconds >= 0:  # also NaN
        raise ValueError("%s must be 0 or more seconds, not %r" % (name, value))
    return seconds


def _wait(event: threading.Event, timeout: Optional[float]) -> bool:
    """Waits up to `timeout` for `event`."""
    return Deadline(timeout).wait(event.is_set, event.wait)


class _Dispatcher(object):
    """The layer's thread: runs, in order, what the SDK's threads hand over,
    and calls `on_alarm` once the time :meth:`wake_at` set has come."""

    def __init__(self, on_alarm: Callable[[], None]) -> None:
        self._items = collections.deque()  # type: Deque[Optional[Tuple[Callable[..., None], Tuple[Any, ...]]]]
        # Re-entrant: a collection while the thread holds it may run a
        # finalizer that posts (see _watch).
        self._ready = threading.Condition(threading.RLock())
        self._alarm = None  # type: Optional[float]
        self._on_alarm = on_alarm
        self.thread = threading.Thread(target=self._run, name="orvane-client", daemon=True)
        self.thread.start()

    def post(self, fn: Callable[..., None], *args: Any) -> None:
        with self._ready:
            self._items.append((fn, args))
            self._ready.notify()

    def wake_at(self, when: float) -> None:
        """Brings the alarm forward to `when` (a time.monotonic() value)."""
        with self._ready:
            if self._alarm is None or when < self._alarm:
                self._alarm = when
                self._ready.notify()

    def stop(self) -> None:
        """Ends the thread once what was posted before has run."""
        with self._ready:
            self._items.append(None)
            self._ready.notify()
        if threading.current_thread() is not self.thread:
            self.thread.join()

    def _next(self) -> Optional[Tuple[Callable[..., None], Tuple[Any, ...]]]:
        with self._ready:
            while not self._items:
                if self._alarm is None:
                    self._ready.wait()
                    continue
                left = self._alarm - time.monotonic()
                if left <= 0:
                    self._alarm = None
                    return (self._on_alarm, ())
                self._ready.wait(left)
            return self._items.popleft()

    def _run(self) -> None:
        while True:
            item = self._next()
            if item is None:
                return
            try:
                item[0](*item[1])
            except BaseException:  # noqa: B036 - a user's callback may raise anything; the thread goes on
                _log.exception("a hand-over failed")


class _Future(Future):
    """A future of the layer: resolved on the thread that delivers its
    outcome (an SDK's, mostly), so that a waiting ``result()`` wakes at once,
    while its done-callbacks run on the layer's thread, in the order they
    became due, also when added to a future that is done already."""

    def __init__(self) -> None:
        super().__init__()
        self.set_running_or_notify_cancel()  # the SDK cannot take back what it was asked

    def add_done_callback(self, fn: Callable[["Future[Any]"], object]) -> None:
        super().add_done_callback(functools.partial(_runtime.post, _call_back, fn))


def _call_back(fn: Callable[["Future[Any]"], object], future: "Future[Any]") -> None:
    try:
        fn(future)
    except BaseException:  # noqa: B036 - a program's callback may raise anything; the thread goes on
        _log.exception("exception calling callback for %r", future)


class _Request(object):
    """A request in flight: its future and how the answer becomes its value."""

    __slots__ = ("future", "what", "convert", "owner", "fail")

    def __init__(self, what: str, convert: Callable[[int], Any], owner: object,
                 fail: Optional[Callable[[Any, str, int], SDKError]] = None) -> None:
        self.future = _Future()  # type: Future[Any]
        self.what = what
        self.convert = convert  # the answer's value into the future's
        self.owner = owner
        self.fail = fail  # (owner, what, code) of a failed answer into the future's error

    def settle(self, error: int, value: int) -> None:
        if error == ErrorCode.OK:
            self.future.set_result(self.convert(value))
        else:
            self.future.set_exception(SDKError(self.what, error) if self.fail is None else self.fail(self.owner, self.what, error))

    def expire(self) -> None:
        error = SDKTimeoutError(self.what)
        _log.warning("%s", error)
        self.future.set_exception(error)


class _Runtime(object):
    """The app context, shared by the sessions of the process, the layer's
    thread, and the requests in flight keyed by the context value they carry.

    A request leaves the table exactly once: by its answer, its timeout or
    its owner's close, whichever comes first; what comes later finds nothing.
    A child made by fork() starts afresh, as the SDK does there: no app
    context, no layer's thread; what it inherited counts as made elsewhere
    (see :meth:`inherited`)."""

    def __init__(self) -> None:
        self.generation = 0
        self._pid = os.getpid()
        self._requests = {}  # type: Dict[int, _Request]
        # The requests of each owner, so that a close costs what it closes.
        self._owned = collections.defaultdict(dict)  # type: Dict[object, Dict[int, _Request]]
        self._timers = []  # type: List[Tuple[float, int]]  # (when, key), a heap
        self._fresh_state()
        self._keys = itertools.count(1)  # 0 would reach the callback as None

    def _fresh_state(self) -> None:
        self._lock = threading.Lock()  # start, stop and the live sessions
        self._sessions = {}  # type: Dict[Any, None]  # the live sessions, in order
        self._dispatcher = None  # type: Optional[_Dispatcher]
        self._requests_lock = threading.Lock()
        # Taken by post() and by the detach of the layer's thread; re-entrant,
        # as post() may run from a finalizer in a collection on any thread.
        self._post_lock = threading.RLock()

    def after_fork_in_child(self) -> None:
        """Forgets the parent's app context and threads (their locks may be
        held by threads the child does not have); what was in flight stays
        for its owners' close to settle."""
        self._pid = os.getpid()
        self.generation += 1
        self._fresh_state()

    def inherited(self, generation: int) -> bool:
        """True for an object made before this process was forked from its parent."""
        if not _FORK_HANDLER and self._pid != os.getpid():
            self.after_fork_in_child()
        return generation != self.generation

    def acquire(self, session: Any) -> None:
        """Counts `session` in; the first starts the app context and the layer's thread."""
        self.inherited(self.generation)
        with self._lock:
            if not self._sessions:
                _start_app_context()
                try:
                    self._dispatcher = _Dispatcher(self._expire_due)
                except BaseException:
                    _Q.SDKAppReqStop(None, 0, 1)
                    raise
            self._sessions[session] = None

    def live_sessions(self) -> List[Any]:
        with self._lock:
            return list(self._sessions)

    def release(self, session: Any) -> None:
        """Counts `session` out (once); the last stops the app context."""
        with self._lock:
            if session not in self._sessions:
                return
            del self._sessions[session]
            if self._sessions:
                return
            try:
                # Synchronous: every pending answer is delivered before it returns.
                _Q.SDKAppReqStop(None, 0, 1)
            finally:
                self.cancel(None)
                with self._requests_lock:
                    self._timers = []
                with self._post_lock:  # see post()
                    dispatcher, self._dispatcher = self._dispatcher, None
        # Outside the lock: what the thread still runs may start a session.
        if dispatcher is not None:
            dispatcher.stop()

    def post(self, fn: Callable[..., None], *args: Any) -> None:
        """Runs `fn(*args)` on the layer's thread, after what was posted before."""
        with self._post_lock:  # so that what is posted reaches the thread before its stop
            dispatcher = self._dispatcher
            if dispatcher is not None:
                dispatcher.post(fn, *args)
                return
        # After the last session: still never on the SDK's thread.
        threading.Thread(target=fn, args=args, name="orvane-client-late", daemon=True).start()

    def register(self, request: _Request, timeout: Optional[float]) -> int:
        """Enters `request` in the table; it fails with SDKTimeoutError
        unless answered within `timeout` seconds (None: no limit)."""
        with self._requests_lock:
            key = next(self._keys)
            self._requests[key] = request
            self._owned[request.owner][key] = request
            if timeout is not None:
                when = time.monotonic() + timeout
                if len(self._timers) > 2 * len(self._requests) + 64:  # answered ones
                    self._timers = [timer for timer in self._timers if timer[1] in self._requests]
                    heapq.heapify(self._timers)
                heapq.heappush(self._timers, (when, key))
                if self._dispatcher is not None and self._timers[0][1] == key:
                    self._dispatcher.wake_at(when)
        return key

    def _pop(self, key: Optional[int]) -> Optional[_Request]:
        """Takes `key` out of the table; the caller holds the requests lock."""
        if key is None:
            return None
        request = self._requests.pop(key, None)
        if request is not None:
            owned = self._owned[request.owner]
            del owned[key]
            if not owned:
                del self._owned[request.owner]
        return request

    def take(self, key: Optional[int]) -> Optional[_Request]:
        with self._requests_lock:
            return self._pop(key)

    def answer(self, key: Optional[int], error: int, value: int) -> None:
        """Settles the request registered under `key`, if it is still in flight."""
        with self._requests_lock:
            request = self._pop(key)
        if request is not None:
            request.settle(error, value)

    def cancel(self, owner: object) -> None:
        """Answers the requests of `owner` (None: all) with IPC_EC_CANCELED."""
        with self._requests_lock:
            if owner is None:
                taken = list(self._requests.values())
                self._requests.clear()
                self._owned.clear()
            else:
                owned = self._owned.pop(owner, {})
                for key in owned:
                    del self._requests[key]
                taken = list(owned.values())
        for request in taken:
            request.settle(ErrorCode.CANCELED, 0)

    def _expire_due(self) -> None:
        """On the layer's thread: fails the requests whose time has passed."""
        expired = []
        with self._requests_lock:
            now = time.monotonic()
            while self._timers and self._timers[0][0] <= now:
                request = self._pop(heapq.heappop(self._timers)[1])
                if request is not None:
                    expired.append(request)
            if self._timers and self._dispatcher is not None:
                self._dispatcher.wake_at(self._timers[0][0])
        for request in expired:
            request.expire()


def _start_app_context() -> None:
    answers = []  # type: List[int]

    def on_start(device: Any, response: Any, kind: int, context: Any) -> None:
        answers.append(response.mError)

    _check("starting the app context", _Q.SDKAppReqStart(on_start, 0, 1))
    if answers and answers[0] != ErrorCode.OK:
        # The SDK started its threads before it failed: they end here.
        _Q.SDKAppReqStop(None, 0, 1)
        raise SDKError("starting the app context", answers[0])


def _on_answer(device: Any, response: Any, kind: int, context: Optional[int]) -> None:
    """The request callback of every request this layer makes."""
    _runtime.answer(context, response.mError, response.mRval)


# From 3.7 the child of a fork() tells the layer at once; before, the layer
# notices the new process id.
_FORK_HANDLER = hasattr(os, "register_at_fork")
_runtime = _Runtime()
if _FORK_HANDLER:
    os.register_at_fork(after_in_child=_runtime.after_fork_in_child)


def _nothing(value: int) -> None:
    return None


def _same(value: int) -> int:
    return value


class _Core(object):
    """The inner part of a session, device or player: its handle, state and
    children. The SDK's callbacks and the layer reach only cores, never the
    objects programs hold, so that a dropped object can be collected (and
    its core closed, see :func:`_watch`).

    Closing goes children first and can be interrupted (Ctrl-C) and taken up
    again by a later close: a child leaves :attr:`children` once it is
    closed, and :meth:`_end`, whose steps each happen once, runs after them."""

    def __init__(self, parent: "Optional[_Core]", lock: Any) -> None:
        self.parent = parent
        self.lock = lock
        self.children = {}  # type: Dict[_Core, None]  # in order of creation
        self.closing = False  # no new children; set by the first close()
        self.closed = False  # set once the close has run to its end
        self.generation = _runtime.generation

    def close(self) -> None:
        with self.lock:
            if self.closed:
                return
            self.closing = True
        inherited = _runtime.inherited(self.generation)
        while True:
            with self.lock:
                child = next(iter(self.children), None)
            if child is None:
                break
            child.close()
            self.forget(child)
        self._end(inherited)
        with self.lock:
            self.closed = True
        if self.parent is not None:
            self.parent.forget(self)

    def family(self) -> "List[_Core]":
        """The children, as they are now."""
        with self.lock:
            return list(self.children)

    def forget(self, child: "_Core") -> None:
        with self.lock:
            self.children.pop(child, None)

    def _end(self, inherited: bool) -> None:
        """The core's own last steps, once its children are closed; `inherited`:
        made in the parent of this forked process, so its handle is not this
        process's SDK's."""
        raise NotImplementedError


def _forwarded(inner: str, name: str, doc: str) -> Any:
    """A read-only property whose value is `name` of the object's attribute
    `inner` (its core or state), read when asked."""
    return property(lambda self: getattr(getattr(self, inner), name), doc=doc)


def _watch(holder: object, core: _Core) -> None:
    """Closes `core` when `holder`, the object a program holds, is collected
    unclosed, with a ResourceWarning as for an unclosed file. The collection
    may happen on any thread, an SDK's among them: the close is only posted."""
    weakref.finalize(holder, _dropped, core).atexit = False


def _dropped(core: _Core) -> None:
    if core.closed:
        return
    if not core.closing:
        warnings.warn("unclosed %r" % core, ResourceWarning, stacklevel=2)
    _runtime.post(core.close)


_C = TypeVar("_C", bound="_Closing")


class _Closing(object):
    """A context manager whose exit closes it."""

    def close(self) -> None:
        raise NotImplementedError

    def __enter__(self: _C) -> _C:
        return self

    def __exit__(self, *exc: Any) -> None:
        self.close()

