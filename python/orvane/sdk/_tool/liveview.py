"""The live view: one page and its MJPEG stream, served to the browsers of
the local user only.

One preview of the SDK feeds every viewer: a pump thread takes its frames
and publishes the latest one, and each viewer's connection sends the newest
frame whenever it is ready for one, so a slow viewer skips frames and nothing
queues up for it; a viewer that stops reading is dropped after
``SEND_TIMEOUT``.

Every request must
1. name the printed address in its ``Host`` header (a page of another site
   that a DNS name rebinds to 127.0.0.1 sends its own name),
2. carry the token: in the query of the first page load, which puts it in an
   ``HttpOnly``, ``SameSite=Strict`` cookie for the page's own requests
   (compared in constant time either way),
3. use the method of its path: actions are POST only, with a JSON body and,
   where the browser sends one, the page's own ``Origin``.
No response allows another origin to read it; the token never appears in a
log line."""

import collections
import concurrent.futures
import hmac
import http.server
import ipaddress
import itertools
import json
import logging
import os
import secrets
import socket
import socketserver
import threading
import time
import urllib.parse
from typing import Any, Callable, Deque, Dict, List, Optional, Set, Tuple

from ..client import DeviceType, Quality, SDKError
from .common import wait

_log = logging.getLogger("orvane.sdk.view")

STATIC = os.path.join(os.path.dirname(os.path.abspath(__file__)), "static")
SEND_TIMEOUT = 10.0  # seconds a viewer may leave a frame unread before it is dropped
RETRY = 2.0  # seconds between attempts to get an offline device's video back
MAX_BODY = 4096
JPEG_START = b"\xff\xd8"
# What a request to the device may end with: the SDK's failure, or no answer
# in time (an OSError from 3.3 on only through the alias of 3.11).
FAILURES = (SDKError, OSError, concurrent.futures.TimeoutError)
# Failures of a preview that trying again cannot mend; any other one (the
# device offline, no answer in time) is tried again every RETRY seconds.
LASTING = {"QZPLAYER_PLAY_INVALID_CHANNEL", "QZPLAYER_PLAY_UNSUPPORT_FORMAT", "QZPLAYER_PLAY_UNSUPPORT_VIDEO_CODEC_TYPE",
           "QZPLAYER_PLAY_PARAMETER_ERROR", "IPC_EC_NOT_SUPPORTED", "IPC_EC_RVAL", "IPC_EC_DEV_NOT_FOUND"}

# The PTZ buttons as device requests: arrows step 5 degrees, zoom runs until stopped.
PTZ = {
    "right": lambda device, channel: device.move_step(0, channel),
    "up": lambda device, channel: device.move_step(90, channel),
    "left": lambda device, channel: device.move_step(180, channel),
    "down": lambda device, channel: device.move_step(270, channel),
    "zoom-in": lambda device, channel: device.zoom(1, channel),
    "zoom-out": lambda device, channel: device.zoom(-1, channel),
    "stop": lambda device, channel: device.stop_moving(channel),
}  # type: Dict[str, Callable[[Any, int], Any]]

PAGES = {"/": ("index.html", "text/html; charset=utf-8"),
         "/static/view.js": ("view.js", "text/javascript; charset=utf-8"),
         "/static/view.css": ("view.css", "text/css; charset=utf-8")}
PAGE_POLICY = ("default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' blob:; connect-src 'self'; "
               "base-uri 'none'; form-action 'none'; frame-ancestors 'none'")


class Latest(object):
    """The newest frame, numbered, for any number of readers."""

    def __init__(self) -> None:
        self._ready = threading.Condition(threading.Lock())
        self._number = 0
        self._frame = b""
        self._closed = False

    def publish(self, frame: bytes) -> None:
        with self._ready:
            self._number += 1
            self._frame = frame
            self._ready.notify_all()

    def close(self) -> None:
        with self._ready:
            self._closed = True
            self._ready.notify_all()

    def after(self, number: int, timeout: float) -> Optional[Tuple[int, bytes]]:
        """The newest frame once it is newer than `number` (``(number, b"")``
        when none came within `timeout`); None once closed."""
        with self._ready:
            self._ready.wait_for(lambda: self._closed or self._number > number, timeout)
            if self._closed:
                return None
            if self._number > number:
                return self._number, self._frame
            return number, b""


class Rate(object):
    """Frames per second over the last two seconds."""

    def __init__(self) -> None:
        self._lock = threading.Lock()
        self._times = collections.deque()  # type: Deque[float]

    def add(self, when: float) -> None:
        with self._lock:
            self._times.append(when)
            while self._times[0] < when - 2.0:
                self._times.popleft()

    def value(self) -> float:
        with self._lock:
            times = list(self._times)
        if len(times) < 2 or time.monotonic() - times[-1] > 1.0:
            return 0.0
        return (len(times) - 1) / (times[-1] - times[0])


class LiveView(object):
    """Serves the live view of `device`'s `channel` through `player` until
    :meth:`close`. `relogin` logs the device in again after it was offline;
    `on_status(status, message)` hears of each change: live, offline (tried
    again), ended (started again) or error (a lasting one)."""

    def __init__(self, device: Any, player: Any, channel: int, quality: int, out: str,
                 relogin: Callable[[], None], timeout: float = 10.0, bind: str = "127.0.0.1",
                 on_status: Optional[Callable[[str, str], None]] = None) -> None:
        self.device = device
        self.player = player
        self.channel = channel
        self.quality = quality
        self.out = out
        self.timeout = timeout
        self._relogin = relogin
        self.token = secrets.token_urlsafe(24)
        self.frames = Latest()
        self.rate = Rate()
        self._lock = threading.Lock()  # the state below and the recording
        self._status = "starting"
        self._message = ""
        self._recording = None  # type: Any
        self._recording_began = 0.0
        self._last_recording = None  # type: Optional[Dict[str, Any]]
        self._closing = threading.Event()
        self._files = itertools.count(1)
        self.on_status = on_status  # told of each change of status, on the stream's thread
        self._viewers = set()  # type: Set[socket.socket]
        info = device.info
        # A camera's motors are its own (-1); a recorder's are those of the channel shown.
        self.motor_channel = channel if info.type == DeviceType.NVR else -1
        self.facts = {"device": str(device), "alias": info.alias, "model": info.model,
                      "quality": Quality(quality).name if quality in set(Quality) else str(quality),
                      "channel": channel, "ptz": bool(info.capabilities(self.motor_channel).motor)}
        self._server = _Server(bind, self)
        port = self._server.server_address[1]
        host = "[%s]" % bind if ":" in bind else bind
        self.host = "%s:%d" % (host, port)
        self.origin = "http://" + self.host
        self.url = "%s/?token=%s" % (self.origin, self.token)
        self.cookie = "orvane-view-%d" % port  # cookies do not tell ports apart
        self._threads = [threading.Thread(target=self._server.serve_forever, args=(0.2,), name="orvane-view-http",
                                          daemon=True),
                         threading.Thread(target=self._pump, name="orvane-view-stream", daemon=True)]
        for thread in self._threads:
            thread.start()

    def __enter__(self) -> "LiveView":
        return self

    def __exit__(self, *exc: Any) -> None:
        self.close()

    def close(self) -> None:
        """Ends a recording, the stream and the server, and drops every viewer."""
        self._closing.set()
        self._server.shutdown()
        self.frames.close()
        with self._lock:
            viewers = list(self._viewers)
            recording, self._recording = self._recording, None
        for connection in viewers:
            try:
                connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
        if recording is not None:
            try:
                recording.stop(self.timeout)
            except FAILURES:  # its outcome is the layer's to report
                pass
        try:
            self.player.stop(self.timeout)
        except FAILURES:  # the player's close, which follows, ends it anyway
            pass
        for thread in self._threads:
            thread.join(self.timeout)
        self._server.server_close()

    # ---- the stream

    def _pump(self) -> None:
        """Feeds the viewers from one preview; gets it back after the device was offline."""
        while not self._closing.is_set():
            try:
                stream = self.player.preview(self.channel, self.quality)
                for frame in stream:
                    if not frame.data.startswith(JPEG_START):
                        self._set("error", "the stream's frames are not JPEG pictures (they start with %s), "
                                  "and a browser shows only those" % frame.data[:4].hex())
                        self.player.stop(self.timeout)
                        self.frames.close()
                        return
                    self.rate.add(frame.received)
                    self.frames.publish(frame.data)
                    if self._status != "live":
                        self._set("live", "")
                if self._closing.is_set():
                    return
                self._set("ended", "the stream ended; starting it again")
            except SDKError as error:
                if self._closing.is_set():
                    return
                if error.name in LASTING:
                    self._set("error", str(error))
                    self.frames.close()
                    return
                self._set("offline", "%s; trying again every %g s" % (error, RETRY))
            while not self._closing.wait(RETRY):
                try:
                    self._relogin()
                    break
                except FAILURES as error:  # an offline device, or no answer in time
                    self._set("offline", "%s; trying again every %g s" % (error, RETRY))

    def _set(self, status: str, message: str) -> None:
        with self._lock:
            changed = status != self._status
            self._status, self._message = status, message
        _log.info("live view: %s %s", status, message)
        if changed and self.on_status is not None:
            self.on_status(status, message)

    # ---- what the page asks for

    def state(self) -> Dict[str, Any]:
        with self._lock:
            recording = self._recording
            if recording is not None and recording.finished.done():  # it ended by itself
                self._recording = None
                error = recording.finished.exception(0)
                self._last_recording = ({"path": recording.path, "error": str(error)} if error is not None
                                        else _summary(recording.finished.result(0)))
                recording = None
            state = dict(self.facts, status=self._status, message=self._message, fps=round(self.rate.value(), 1),
                         viewers=len(self._viewers), last_recording=self._last_recording)
            state["recording"] = None if recording is None else {
                "path": recording.path, "elapsed": round(time.monotonic() - self._recording_began, 1),
                "frames": recording.frames}
        return state

    def move(self, action: str) -> None:
        wait(PTZ[action](self.device, self.motor_channel), self.timeout, "%s request" % action)

    def _new_file(self, kind: str, extension: str) -> str:
        """A new name in the output folder, also for two within a second."""
        return os.path.join(self.out, "%s-%s-%d.%s" % (kind, time.strftime("%Y%m%d-%H%M%S"), next(self._files),
                                                        extension))

    def snapshot(self) -> Tuple[str, bytes]:
        path = self._new_file("snapshot", "jpg")
        written = wait(self.player.snapshot(path), self.timeout, "snapshot")
        with open(written, "rb") as f:
            return written, f.read()

    def record(self, start: bool) -> Dict[str, Any]:
        with self._lock:
            recording = self._recording
            if start and recording is None:
                path = self._new_file("recording", "avi")
                self._recording = self.player.record(path)
                self._recording_began = time.monotonic()
            elif not start:
                self._recording = None
        if not start and recording is not None:
            result = _summary(recording.stop(self.timeout))
            with self._lock:
                self._last_recording = result
        return self.state()

    # ---- viewers

    def watch(self, connection: socket.socket, send: Callable[[bytes], Any]) -> None:
        """Sends frames to one viewer until it goes or the view closes."""
        with self._lock:
            self._viewers.add(connection)
        try:
            number = 0
            while True:
                got = self.frames.after(number, 1.0)
                if got is None:
                    return
                number, frame = got
                if frame:
                    # The frame's number lets a client tell how many it missed.
                    send(b"--frame\r\nContent-Type: image/jpeg\r\nContent-Length: %d\r\nX-Frame-Number: %d\r\n\r\n"
                         % (len(frame), number) + frame + b"\r\n")
        finally:
            with self._lock:
                self._viewers.discard(connection)


def _summary(done: Any) -> Dict[str, Any]:
    """A finished recording for the page."""
    return {"path": done.path, "duration": done.duration, "frames": done.frames}


class _Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    """A thread per request (3.6 has no ThreadingHTTPServer)."""

    daemon_threads = True
    block_on_close = False  # a viewer that stopped reading must not hold the close
    allow_reuse_address = False

    def handle_error(self, request: Any, client_address: Any) -> None:
        # A browser that closes the page mid-answer is no fault to print.
        _log.debug("live view: a request from %s ended early", client_address, exc_info=True)

    def __init__(self, bind: str, view: LiveView) -> None:
        self.view = view
        try:
            family = socket.AF_INET6 if ipaddress.ip_address(bind).version == 6 else socket.AF_INET
        except ValueError:
            family = socket.AF_INET
        self.address_family = family
        super().__init__((bind, 0), _Handler)


class _Handler(http.server.BaseHTTPRequestHandler):
    server_version = "orvane-view"
    sys_version = ""
    timeout = SEND_TIMEOUT  # a connection that sends no request in time is closed

    # ---- the rules every request passes

    def _handle(self, method: str) -> None:
        view = getattr(self.server, "view")  # type: LiveView
        url = urllib.parse.urlsplit(self.path)
        if (self.headers.get("Host") or "").lower() != view.host.lower():
            return self._refuse(403, "this page is served as %s only" % view.origin)
        if not self._has_token(view, url.query):
            return self._refuse(403, "the address needs its token: use the one the tool printed")
        # Where the browser says who asks: the page itself, or the user's own
        # navigation (typed, or from the file that --open opens) to the page.
        navigation = url.path == "/" and self.headers.get("Sec-Fetch-Mode") == "navigate"
        if self.headers.get("Sec-Fetch-Site") not in (None, "same-origin", "none") and not navigation:
            return self._refuse(403, "the live view is for its own page only")
        routes = {"/stream": "GET", "/state": "GET", "/ptz": "POST", "/snapshot": "POST", "/record": "POST"}
        routes.update((path, "GET") for path in PAGES)
        allowed = routes.get(url.path)
        if allowed is None:
            return self._refuse(404, "no such page")
        if method != allowed:
            return self._refuse(405, "%s only" % allowed, [("Allow", allowed)])
        if method == "POST":
            origin = self.headers.get("Origin")
            if (origin is not None and origin != view.origin) or self.headers.get("Sec-Fetch-Site") == "none":
                return self._refuse(403, "actions come from the page itself only")
            body = self._json_body()
            if body is None:
                return
            return self._action(view, url.path, body)
        if url.path == "/stream":
            return self._stream(view)
        if url.path == "/state":
            return self._send(200, "application/json", json.dumps(view.state()).encode())
        name, kind = PAGES[url.path]
        with open(os.path.join(STATIC, name), "rb") as f:
            page = f.read()
        extra = [("Content-Security-Policy", PAGE_POLICY)]
        if url.path == "/":  # from now on the token travels in the cookie
            extra.append(("Set-Cookie", "%s=%s; HttpOnly; SameSite=Strict; Path=/" % (view.cookie, view.token)))
        self._send(200, kind, page, extra)

    def _has_token(self, view: LiveView, query: str) -> bool:
        given = urllib.parse.parse_qs(query).get("token", [""])[-1]
        if not given:
            for part in (self.headers.get("Cookie") or "").split(";"):
                name, _, value = part.strip().partition("=")
                if name == view.cookie:
                    given = value
        return hmac.compare_digest(given.encode("utf-8", "replace"), view.token.encode())

    def _json_body(self) -> Optional[Dict[str, Any]]:
        kind = (self.headers.get("Content-Type") or "").split(";")[0].strip().lower()
        if kind != "application/json":
            self._refuse(415, "actions take a JSON body")
            return None
        try:
            length = int(self.headers.get("Content-Length") or "0")
        except ValueError:
            length = -1
        if not 0 <= length <= MAX_BODY:
            self._refuse(413, "the body is too long")
            return None
        try:
            body = json.loads(self.rfile.read(length).decode("utf-8") or "{}")
        except ValueError:
            body = None
        if not isinstance(body, dict):
            self._refuse(400, "the body must be a JSON object")
            return None
        return body

    # ---- the answers

    def _action(self, view: LiveView, path: str, body: Dict[str, Any]) -> None:
        action = body.get("action")
        try:
            if path == "/ptz":
                if action not in PTZ:
                    return self._refuse(400, "no such PTZ action")
                view.move(action)
                return self._send(200, "application/json", b'{"ok": true}')
            if path == "/record":
                if action not in ("start", "stop"):
                    return self._refuse(400, "record start or stop")
                return self._send(200, "application/json", json.dumps(view.record(action == "start")).encode())
            written, data = view.snapshot()
            name = os.path.basename(written).replace('"', "")
            self._send(200, "image/jpeg", data, [("Content-Disposition", 'attachment; filename="%s"' % name)])
        except FAILURES as error:  # the device's answer, or no answer in time
            self._refuse(502, str(error))

    def _stream(self, view: LiveView) -> None:
        self.send_response(200)
        self.send_header("Content-Type", "multipart/x-mixed-replace; boundary=frame")
        self._common_headers()
        self.end_headers()
        self.wfile.flush()
        self.connection.settimeout(SEND_TIMEOUT)
        try:
            view.watch(self.connection, self.wfile.write)
        except (OSError, ValueError):  # the viewer went, or fell SEND_TIMEOUT behind
            self.close_connection = True

    def _refuse(self, status: int, message: str, extra: List[Tuple[str, str]] = []) -> None:
        self._send(status, "application/json", json.dumps({"error": message}).encode(), extra)

    def _send(self, status: int, kind: str, body: bytes, extra: List[Tuple[str, str]] = []) -> None:
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        for name, value in extra:
            self.send_header(name, value)
        self._common_headers()
        self.end_headers()
        self.wfile.write(body)

    def _common_headers(self) -> None:
        self.send_header("Cache-Control", "no-store")
        self.send_header("X-Content-Type-Options", "nosniff")
        self.send_header("X-Frame-Options", "DENY")
        self.send_header("Referrer-Policy", "no-referrer")
        self.send_header("Cross-Origin-Resource-Policy", "same-origin")

    def log_message(self, format: str, *args: Any) -> None:
        # The request line may hold the token: only the method and path are logged.
        _log.debug("live view: %s %s", self.command, urllib.parse.urlsplit(self.path).path)

    def _answer(self) -> None:
        self._handle(self.command)

    # Every method gets the same checks; those of no path answer 405.
    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = do_OPTIONS = _answer
