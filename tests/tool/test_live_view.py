"""The live view's server, in this process (so that the simulator's motors
can be read back): its rules for every request, the MJPEG stream as plain
HTTP clients read it, the page in a headless browser."""

import http.client
import json
import os
import pathlib
import shutil
import socket
import sys
import threading
import time
import urllib.parse

import pytest

from support.paths import INSTALLED, ROOT, STAGE

from orvane.sdk._tool.liveview import SEND_TIMEOUT, LiveView
from orvane.sdk._tool.view import page_opener
from orvane.sdk.client import DeviceType, Quality, Session

WAIT = 10


def wait_until(condition, timeout=WAIT):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True


@pytest.fixture
def dome(sim, fleet):
    entry = fleet["dome"]
    with Session() as session, session.device(entry["address"], entry["port"]) as device:
        device.login(entry["user"], entry["password"]).result(WAIT)
        device.connect().result(WAIT)
        yield device


@pytest.fixture
def view(dome, fleet, tmp_path):
    entry = fleet["dome"]
    with dome.player() as player:
        live = LiveView(dome, player, 0, Quality.VGA, str(tmp_path),
                        lambda: dome.login(entry["user"], entry["password"]).result(WAIT))
        try:
            yield live
        finally:
            live.close()


@pytest.fixture
def position(Q, sim, fleet, dome):
    """Where the dome's motors are, read through the simulator."""
    handle = Q.SDKCreateDevice()
    assert Q.SDKInitDevice(handle, fleet["dome"]["address"], fleet["dome"]["port"]) == 0
    yield lambda: sim.motor_position(handle)
    Q.SDKDeleteDevice(handle)


def request(view, method, path, body=None, headers=None, token=True):
    """(status, headers, body) of one request; the printed Host unless given."""
    host, port = view.host.rsplit(":", 1)
    connection = http.client.HTTPConnection(host.strip("[]"), int(port), timeout=WAIT)
    sent = {"Host": view.host}
    if body is not None:
        sent["Content-Type"] = "application/json"
    sent.update(headers or {})
    if token:
        path += ("&" if "?" in path else "?") + "token=" + view.token
    data = b"" if body is None else json.dumps(body).encode()
    connection.putrequest(method, path, skip_host=True)  # the Host header as the test gives it, or none
    for name, value in sent.items():
        if value is not None:
            connection.putheader(name, value)
    if body is not None:
        connection.putheader("Content-Length", str(len(data)))
    connection.endheaders(data)
    response = connection.getresponse()
    try:
        return response.status, dict(response.getheaders()), response.read()
    finally:
        connection.close()


class Viewer(object):
    """A plain HTTP client of /stream: (number, JPEG) parts as they come."""

    def __init__(self, view):
        host, port = view.host.rsplit(":", 1)
        self.sock = socket.create_connection((host, int(port)), timeout=WAIT)
        self.sock.sendall(("GET /stream?token=%s HTTP/1.1\r\nHost: %s\r\n\r\n" % (view.token, view.host)).encode())
        self.file = self.sock.makefile("rb")
        status = self.file.readline()
        assert status.split()[1] == b"200", status
        self.headers = self._headers()
        assert self.headers["content-type"] == "multipart/x-mixed-replace; boundary=frame"

    def _headers(self):
        headers = {}
        for line in iter(self.file.readline, b"\r\n"):
            assert line, "the stream ended"
            name, _, value = line.decode().partition(":")
            headers[name.strip().lower()] = value.strip()
        return headers

    def part(self):
        """The next part, or None at the end of the stream."""
        boundary = self.file.readline()
        if not boundary:
            return None
        assert boundary == b"--frame\r\n"
        headers = self._headers()
        data = self.file.read(int(headers["content-length"]))
        assert self.file.read(2) == b"\r\n"
        assert headers["content-type"] == "image/jpeg"
        return int(headers["x-frame-number"]), data

    def read_for(self, seconds):
        parts, end = [], time.monotonic() + seconds
        while time.monotonic() < end:
            parts.append(self.part())
        return parts

    def close(self):
        self.file.close()
        self.sock.close()


def complete_jpeg(data):
    return data[:2] == b"\xff\xd8" and data[-2:] == b"\xff\xd9" and len(data) > 1000


# ---- the rules of every request -------------------------------------------------

def test_a_request_without_token_from_another_host_or_with_another_method_is_refused(view, sim, position):
    at_start = position()
    other = view.host.replace("127.0.0.1", "localhost")
    refused = [
        # method, path, body, headers, token, status
        ("GET", "/", None, {}, False, 403),
        ("GET", "/?token=" + "x" * len(view.token), None, {}, False, 403),
        ("GET", "/stream", None, {}, False, 403),
        ("GET", "/stream", None, {"Sec-Fetch-Site": "same-site"}, True, 403),  # a page of another local port
        ("GET", "/", None, {"Host": other}, True, 403),
        ("GET", "/", None, {"Host": "attacker.example"}, True, 403),
        ("GET", "/", None, {"Host": None}, True, 403),
        ("GET", "/ptz", None, {}, True, 405),
        ("GET", "/snapshot", None, {}, True, 405),
        ("PUT", "/ptz", {"action": "right"}, {}, True, 405),
        ("POST", "/ptz", {"action": "right"}, {}, False, 403),
        ("POST", "/ptz", {"action": "right"}, {"Host": other}, True, 403),
        ("POST", "/ptz", {"action": "right"}, {"Origin": "http://attacker.example"}, True, 403),
        ("POST", "/ptz", {"action": "right"}, {"Sec-Fetch-Site": "same-site"}, True, 403),
        ("POST", "/ptz", {"action": "right"}, {"Content-Type": "text/plain"}, True, 415),
        ("POST", "/ptz", {"action": "spin"}, {}, True, 400),
        ("POST", "/", {}, {}, True, 405),
        ("GET", "/../liveview.py", None, {}, True, 404),
    ]
    for method, path, body, headers, token, status in refused:
        got, sent, _ = request(view, method, path, body, headers, token)
        assert got == status, (method, path, headers, token)
        assert "Access-Control-Allow-Origin" not in sent and "Set-Cookie" not in sent
        if status == 405:
            assert sent["Allow"] in ("GET", "POST")
    assert sim.count("SDKReqMotorMoveStep") == 0 and sim.count("SDKPlayerSnapshot") == 0
    assert position() == at_start
    # The same action from the page itself moves the dome.
    assert request(view, "POST", "/ptz", {"action": "right"}, {"Origin": view.origin})[0] == 200
    assert wait_until(lambda: position()[0] == at_start[0] + 5)


def test_the_first_page_load_moves_the_token_into_a_strict_cookie(view):
    status, headers, page = request(view, "GET", "/")
    assert status == 200 and b"/static/view.js" in page
    cookie = headers["Set-Cookie"]
    name, _, rest = cookie.partition("=")
    assert rest.split(";")[0] == view.token
    assert {"HttpOnly", "SameSite=Strict", "Path=/"} <= {p.strip() for p in rest.split(";")[1:]}
    assert "frame-ancestors 'none'" in headers["Content-Security-Policy"]
    assert headers["Referrer-Policy"] == "no-referrer"
    status, _, body = request(view, "GET", "/state", headers={"Cookie": "a=b; %s=%s" % (name, view.token)},
                              token=False)
    state = json.loads(body.decode())
    assert status == 200 and (state["alias"], state["ptz"], state["quality"]) == ("Loading bay dome", True, "VGA")
    wrong = name.rsplit("-", 1)[0] + "-1=" + view.token  # the cookie of another view's port
    assert request(view, "GET", "/state", headers={"Cookie": wrong}, token=False)[0] == 403


def ipv6_loopback():
    try:
        with socket.socket(socket.AF_INET6) as probe:
            probe.bind(("::1", 0))
        return True
    except OSError:
        return False


@pytest.mark.parametrize("bind", ["127.0.0.2", "::1"])
def test_another_address_keeps_the_rules(dome, fleet, tmp_path, bind):
    if ":" in bind and not ipv6_loopback():
        pytest.skip("no IPv6 loopback")
    with dome.player() as player, LiveView(dome, player, 0, Quality.VGA, str(tmp_path), lambda: None,
                                           bind=bind) as live:
        host = "[%s]" % bind if ":" in bind else bind
        assert live.host.startswith(host + ":") and live.url.startswith("http://%s/?token=" % live.host)
        assert live._server.socket.getsockname()[0] == bind
        port = live.host.rsplit(":", 1)[1]
        assert request(live, "GET", "/state")[0] == 200
        assert request(live, "GET", "/state", token=False)[0] == 403
        assert request(live, "GET", "/state", headers={"Host": "127.0.0.1:" + port})[0] == 403


def test_snapshot_and_recording_go_to_the_folder_and_the_snapshot_downloads(view, tmp_path):
    assert wait_until(lambda: view.state()["status"] == "live")
    status, headers, data = request(view, "POST", "/snapshot", {})
    assert status == 200 and headers["Content-Type"] == "image/jpeg" and complete_jpeg(data)
    name = headers["Content-Disposition"].split('filename="')[1].rstrip('"')
    assert (tmp_path / name).read_bytes() == data
    status, _, body = request(view, "POST", "/record", {"action": "start"})
    assert status == 200 and json.loads(body.decode())["recording"]["path"].startswith(str(tmp_path))
    assert wait_until(lambda: view.state()["recording"]["frames"] >= 12)
    done = json.loads(request(view, "POST", "/record", {"action": "stop"})[2].decode())["last_recording"]
    assert done["frames"] >= 12 and os.path.getsize(done["path"]) > 12 * 1000


# ---- the stream --------------------------------------------------------------------

def test_the_stream_sends_complete_jpegs_in_order_at_the_stream_rate(view):
    viewer = Viewer(view)
    try:
        viewer.part()
        started = time.monotonic()
        parts = viewer.read_for(3)
        rate = len(parts) / (time.monotonic() - started)
    finally:
        viewer.close()
    numbers = [n for n, _ in parts]
    missed = numbers[-1] - numbers[0] + 1 - len(numbers)
    print("one viewer: %.1f frames/s, %d of %d frames missed" % (rate, missed, len(numbers) + missed))
    assert all(complete_jpeg(data) for _, data in parts)
    assert numbers == sorted(set(numbers))
    assert rate > 3  # the simulator sends 10 per second; a generous bound


def test_eight_viewers_and_one_that_stops_reading_do_not_slow_one_another(view):
    stalled = socket.create_connection(view.host.rsplit(":", 1)[0:1] + [int(view.host.rsplit(":", 1)[1])])
    stalled.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    stalled.sendall(("GET /stream?token=%s HTTP/1.1\r\nHost: %s\r\n\r\n" % (view.token, view.host)).encode())
    viewers = [Viewer(view) for _ in range(8)]
    counts = [0] * len(viewers)

    def watch(i):
        counts[i] = len(viewers[i].read_for(3))

    try:
        threads = [threading.Thread(target=watch, args=(i,)) for i in range(len(viewers))]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join(30)
        assert view.state()["viewers"] == 9
    finally:
        for viewer in viewers:
            viewer.close()
    print("8 viewers beside a stalled one, frames in 3 s each: %s" % counts)
    assert min(counts) > 9  # 30 at the stream's rate; a viewer held up by another would get next to none
    began = time.monotonic()
    view.close()  # does not wait for the stalled viewer
    closed = time.monotonic() - began
    print("close with a stalled viewer: %.2f s" % closed)
    assert closed < SEND_TIMEOUT
    stalled.close()


def test_closing_the_view_ends_the_stream_for_its_viewers(view):
    viewer = Viewer(view)
    assert viewer.part() is not None
    view.close()
    assert wait_until(lambda: viewer.part() is None, 5)
    viewer.close()


def test_an_offline_device_is_reported_and_the_view_resumes(view, sim, fleet):
    entry = fleet["dome"]
    assert wait_until(lambda: view.state()["status"] == "live")
    assert request(view, "POST", "/record", {"action": "start"})[0] == 200
    assert wait_until(lambda: view.state()["recording"]["frames"] >= 12)
    assert sim.set_online(entry["address"], entry["port"], False) == 0
    assert wait_until(lambda: view.state()["status"] == "offline")
    # The recording ended with the stream, and the page hears of it.
    assert wait_until(lambda: view.state()["recording"] is None)
    assert view.state()["last_recording"]["frames"] >= 12
    assert "DEVICE_OFFLINE" in view.state()["message"] or "NET_ERROR" in view.state()["message"]
    assert sim.set_online(entry["address"], entry["port"], True) == 0
    assert wait_until(lambda: view.state()["status"] == "live", 20)
    viewer = Viewer(view)
    try:
        assert complete_jpeg(viewer.part()[1])
    finally:
        viewer.close()


def test_a_lasting_failure_of_the_preview_is_told_once_and_not_retried(dome, sim, tmp_path):
    heard = []
    with dome.player() as player:
        with LiveView(dome, player, 7, Quality.VGA, str(tmp_path), lambda: None,
                      on_status=lambda *status: heard.append(status)) as live:
            assert wait_until(lambda: live.state()["status"] == "error")
            time.sleep(0.5)
            assert sim.count("SDKPlayerStartPreview") == 1
    assert len(heard) == 1 and heard[0][0] == "error" and "INVALID_CHANNEL" in heard[0][1]


class _Info(object):
    alias, model, type = "Lab", "FAKE-1", DeviceType.IPC

    def capabilities(self, channel):
        return type("Capabilities", (), {"motor": False})()


class _Frame(object):
    def __init__(self, data):
        self.data, self.received = data, time.monotonic()


class _Player(object):
    """Frames in another format than JPEG (a maker's SDK may send H.264)."""

    def preview(self, channel, quality):
        return [_Frame(b"\x00\x00\x00\x01\x67" + b"\x00" * 100)]

    def stop(self, timeout):
        pass


def test_frames_that_are_not_jpeg_give_a_clear_message(tmp_path):
    device = type("Device", (), {"info": _Info(), "__str__": lambda self: "fake:80"})()
    with LiveView(device, _Player(), 0, Quality.VGA, str(tmp_path), lambda: None) as live:
        assert wait_until(lambda: live.state()["status"] == "error")
        assert "not JPEG" in live.state()["message"]
        assert request(live, "GET", "/state")[0] == 200


# ---- in a browser ------------------------------------------------------------------

@pytest.fixture
def browser(tmp_path):
    """Debian's headless chromium through chromium-driver, with a fresh profile."""
    webdriver = pytest.importorskip("selenium.webdriver", reason="needs python3-selenium")
    from selenium.webdriver.chrome.service import Service
    driver = shutil.which("chromedriver")
    if driver is None or shutil.which("chromium") is None:
        pytest.skip("needs chromium and chromium-driver")
    options = webdriver.ChromeOptions()
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--window-size=1100,760",
                 "--user-data-dir=%s" % (tmp_path / "profile")):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # chromium's sandbox does not run as root
    # The browser is not built with the sanitizers that a sanitized run preloads.
    env = {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "ASAN_OPTIONS", "UBSAN_OPTIONS")}
    chrome = webdriver.Chrome(service=Service(driver, env=env), options=options)
    chrome.set_page_load_timeout(30)
    yield chrome
    chrome.quit()


def test_the_page_shows_the_picture_and_its_buttons_move_the_dome(view, browser, position):
    at_start = position()
    # As --open opens it: through a file of the user's own, which sends the browser on.
    opener = page_opener(view.url)
    try:
        if os.name == "posix":
            assert os.stat(opener).st_mode & 0o077 == 0
        browser.get(pathlib.Path(opener).as_uri())
        assert wait_until(lambda: browser.current_url.startswith(view.origin + "/"))
    finally:
        os.remove(opener)
    picture = browser.find_element("id", "video")
    assert wait_until(lambda: browser.execute_script("return arguments[0].naturalWidth", picture) == 640, 20)
    assert wait_until(lambda: browser.find_element("id", "alias").text == "Loading bay dome")
    assert wait_until(lambda: "frames/s" in browser.find_element("id", "facts").text)
    time.sleep(0.5)  # a few more frames for the picture
    # Beside the build folder's staged tree; for an installed package, in the
    # source tree's build/, never in the interpreter's folders.
    artefacts = os.path.join(ROOT, "build", "artefacts") if INSTALLED else os.path.join(os.path.dirname(STAGE), "artefacts")
    os.makedirs(artefacts, exist_ok=True)
    shot = os.path.join(artefacts, "live-view.png")
    assert browser.save_screenshot(shot)
    print("screenshot: %s" % shot)
    try:
        from PIL import Image
    except ImportError:
        Image = None
    if Image is not None:  # the simulator's colour bars, not an empty frame
        box = picture.rect
        with Image.open(shot) as image:
            colours = {image.convert("RGB").getpixel((int(box["x"] + box["width"] * f), int(box["y"] + box["height"] * 0.6)))
                       for f in (0.1, 0.3, 0.5, 0.7, 0.9)}
        assert len(colours) >= 4, colours
    assert browser.find_element("id", "ptz").is_displayed()
    browser.find_element("css selector", "[data-ptz=right]").click()
    assert wait_until(lambda: position()[0] == at_start[0] + 5)
    browser.find_element("css selector", "[data-ptz=up]").click()
    assert wait_until(lambda: position()[1] == at_start[1] + 5)
    # The token left the address bar's reach: the page's own requests carry it in the cookie.
    cookies = {c["name"]: c for c in browser.get_cookies()}
    cookie = cookies[view.cookie]
    assert cookie["httpOnly"] and cookie["sameSite"] == "Strict"
    assert urllib.parse.urlsplit(browser.current_url).path == "/"
