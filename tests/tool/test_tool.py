"""python -m orvane.sdk, each command end to end in a child process against
the simulator: output, exit status, the files it writes, the credential
rules, and stopping by Ctrl-C or SIGTERM."""

import json
import os
import signal
import struct
import subprocess
import sys
import time

import pytest

from support import recordings
from support.paths import STAGE

from orvane.sdk.client import simulated_fleet

POSIX = os.name == "posix"
needs_posix = pytest.mark.skipif(not POSIX, reason="signals and terminals of POSIX")
needs_probe = pytest.mark.skipif(not (recordings.ffprobe_runs() or recordings.later_folder()),
                                 reason="needs ffprobe (or %s)" % recordings.FOLDER_VARIABLE)

FLEET = simulated_fleet()
DOME = next(d for d in FLEET if "ptz" in d.capabilities)
CUBE = next(d for d in FLEET if "motor" in d.capabilities and "ptz" not in d.capabilities)
NVR = next(d for d in FLEET if d.channels)


def environment(**changes):
    env = dict(os.environ, PYTHONPATH=STAGE, PYTHONIOENCODING="utf-8")
    env.pop("ORVANE_PASSWORD", None)
    env.update(changes)
    return {k: v for k, v in env.items() if v is not None}


def command(*args):
    return [sys.executable, "-m", "orvane.sdk"] + [str(a) for a in args]


def tool(*args, **env):
    """Runs the tool with no terminal; returns the CompletedProcess."""
    done = subprocess.run(command(*args), env=environment(**env), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, universal_newlines=True, timeout=120)
    assert "Traceback" not in done.stderr, done.stderr
    return done


def one_error_line(done, status, *words):
    assert done.returncode == status, (done.stdout, done.stderr)
    lines = done.stderr.strip().splitlines()
    assert lines and all(word in lines[-1] for word in words), done.stderr
    if status == 1:
        assert len(lines) == 1, done.stderr


def jpeg_size(data):
    """(width, height) from a baseline JPEG's frame header; the file must end whole."""
    assert data[:2] == b"\xff\xd8" and data[-2:] == b"\xff\xd9"
    at = 2
    while at < len(data):
        marker, length = data[at + 1], struct.unpack(">H", data[at + 2:at + 4])[0]
        if marker in (0xC0, 0xC1, 0xC2):
            height, width = struct.unpack(">HH", data[at + 5:at + 9])
            return width, height
        at += 2 + length
    raise AssertionError("no frame header")


# ---- fleet and info ------------------------------------------------------------------

def test_fleet_lists_the_devices_and_never_a_password():
    table, as_json = tool("fleet"), tool("fleet", "--json")
    assert table.returncode == as_json.returncode == 0
    devices = json.loads(as_json.stdout)
    assert [(d["address"], d["port"], d["model"], d["alias"], d["type"]) for d in devices] == [
        (d.address, d.port, d.model, d.alias, d.type.name) for d in FLEET]
    assert [d["capabilities"] for d in devices] == [list(d.capabilities) for d in FLEET]
    lines = table.stdout.splitlines()
    assert len(lines) == 1 + len(FLEET)
    for entry, line in zip(FLEET, lines[1:]):
        assert line.startswith(entry.endpoint) and entry.alias in line and entry.model in line
    for entry in FLEET:
        assert entry.password not in table.stdout + as_json.stdout


@pytest.mark.parametrize("entry, options", [(DOME, []), (NVR, ["--channels", len(NVR.channels)])])
def test_info_prints_what_the_device_reports(entry, options):
    done = tool("info", entry.endpoint, "--json", *options, ORVANE_PASSWORD=entry.password)
    if entry.user != "admin":
        one_error_line(done, 1, "IPC_EC_PERMISSION", "--user")
        done = tool("info", entry.endpoint, "--json", "--user", entry.user, *options, ORVANE_PASSWORD=entry.password)
    assert done.returncode == 0, done.stderr
    facts = json.loads(done.stdout)
    assert (facts["device"], facts["alias"], facts["model"], facts["type"], facts["video port"]) == (
        entry.endpoint, entry.alias, entry.model, entry.type.name, entry.video_port)
    assert facts["capabilities"] == list(entry.capabilities)
    assert [facts["channel %d" % n] for n in range(len(entry.channels))] == [list(c) for c in entry.channels]
    text = tool("info", entry.endpoint, "--simulated")
    assert text.returncode == 0 and "alias             %s" % entry.alias in text.stdout.splitlines()


# ---- credentials and failures -----------------------------------------------------------

def test_credentials_and_failures_end_with_one_line_and_their_status(package_copy):
    cases = [
        # arguments, environment, status, words of the last line on standard error
        (["info", DOME.endpoint], {}, 2, ["ORVANE_PASSWORD", "terminal"]),
        (["info", DOME.endpoint, "--password", DOME.password], {}, 2, ["never taken on the command line"]),
        (["info", DOME.endpoint, "--pass=" + DOME.password], {}, 2, ["never taken on the command line"]),
        (["info", DOME.endpoint], {"ORVANE_PASSWORD": "wrong"}, 1, ["IPC_EC_PERMISSION", "password"]),
        (["info", "192.0.2.99", "--simulated"], {}, 2, ["not a device of the simulated fleet"]),
        (["info", "192.0.2.10:65536", "--simulated"], {}, 2, ["1 to 65535"]),
        (["info", "[2001:db8::30]8080", "--simulated"], {}, 2, ["brackets"]),
        (["ptz", CUBE.endpoint, "--simulated", "zoom", "in"], {}, 1, ["IPC_EC_NOT_SUPPORTED", "cannot do that"]),
        (["ptz", DOME.endpoint, "--simulated", "--channel", "3", "status"], {}, 1, ["IPC_EC_RVAL"]),
        (["snapshot", DOME.endpoint, "--simulated", "-o", os.path.join("no", "such", "dir", "x.jpg")], {}, 1,
         ["QZPLAYER_SNAPSHOT_FAIL", "folder"]),
        (["record", DOME.endpoint, "--simulated", "-o", "x.avi", "--seconds", "0"], {}, 2, ["seconds"]),
        (["fleet"], {"QZSIM_FLEET": os.path.join("no", "fleet.json")}, 1, ["fleet file is missing"]),
        (["view", DOME.endpoint, "--simulated", "--bind", "0.0.0.0"], {}, 2, ["one interface"]),
    ]
    for args, env, status, words in cases:
        done = tool(*args, **env)
        one_error_line(done, status, *words)
        assert DOME.password not in done.stdout + done.stderr
    # Without the SDK library.
    library = [n for n in os.listdir(str(package_copy / "orvane" / "dll")) if "QZOpenSDK_C" in n]
    for name in library:
        (package_copy / "orvane" / "dll" / name).unlink()
    done = tool("info", DOME.endpoint, "--simulated", PYTHONPATH=str(package_copy))
    one_error_line(done, 1, "the SDK library does not load")
    assert tool("info", "--help", PYTHONPATH=str(package_copy)).returncode == 0


@needs_posix
def test_the_password_is_asked_for_without_echo_on_a_terminal():
    import pty
    master, slave = pty.openpty()
    # A session of its own: no controlling terminal but the one given.
    child = subprocess.Popen(command("info", DOME.endpoint), env=environment(), stdin=slave, stdout=subprocess.PIPE,
                             stderr=slave, start_new_session=True)
    os.close(slave)
    seen = b""
    while b"password" not in seen:
        seen += os.read(master, 1024)
    os.write(master, DOME.password.encode() + b"\n")
    out, _ = child.communicate(timeout=60)
    try:
        while True:
            seen += os.read(master, 1024)
    except OSError:  # the child closed its end
        pass
    os.close(master)
    assert child.returncode == 0 and DOME.alias in out.decode()
    assert b"password of admin at 192.0.2.10:80" in seen and DOME.password.encode() not in seen


# ---- snapshot, record, ptz -------------------------------------------------------------------

@pytest.mark.parametrize("quality, size", [("vga", (640, 480)), ("HD", (1280, 720))])
def test_snapshot_writes_a_jpeg_of_the_quality(tmp_path, quality, size):
    path = tmp_path / "shot.jpg"
    done = tool("snapshot", DOME.endpoint, "--simulated", "-o", path, "--quality", quality)
    assert done.returncode == 0 and done.stderr == ""
    data = path.read_bytes()
    assert done.stdout == "%s: %d bytes\n" % (path, len(data))
    assert jpeg_size(data) == size


@needs_probe
def test_record_writes_the_seconds_asked_for_and_no_progress_when_redirected(tmp_path, request):
    path = tmp_path / "clip.avi"
    done = tool("record", DOME.endpoint, "--simulated", "-o", path, "--seconds", 2, "--quality", "vga")
    assert done.returncode == 0 and done.stderr == ""
    name, result = done.stdout.rsplit(": ", 1)
    duration, frames = result.split(", ")
    assert name == str(path) and duration == "2 s" and frames.endswith(" frames\n")
    count = int(frames.split()[0])
    assert 15 <= count <= 25
    recordings.check_recording(str(path), {"codec": "mjpeg", "width": 640, "height": 480, "frames": count,
                                           "duration": [1.5, 2.5]}, request.node.name)


@needs_posix
def test_record_shows_a_progress_line_on_a_terminal(tmp_path):
    import pty
    master, slave = pty.openpty()
    child = subprocess.Popen(command("record", DOME.endpoint, "--simulated", "-o", tmp_path / "clip.avi",
                                     "--seconds", 1.5), env=environment(), stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=slave)
    os.close(slave)
    out, _ = child.communicate(timeout=60)
    seen = b""
    try:
        while True:
            seen += os.read(master, 4096)
    except OSError:
        pass
    os.close(master)
    lines = [line.strip() for line in seen.decode().split("\r") if line.strip()]  # each rewrites the one before
    assert child.returncode == 0 and b"frames" in out
    assert len(lines) >= 4 and all(" / 1.5 s, " in line and " frames, " in line for line in lines)


# Windows has no signal that one process under wine can send another (Ctrl-C
# and Ctrl-Break need a shared console): there the child interrupts its own
# main thread, as Ctrl-C would, when a line arrives on its standard input.
INTERRUPTED_BY_A_LINE = """
import sys, threading, _thread
threading.Thread(target=lambda: (sys.stdin.readline(), _thread.interrupt_main()), daemon=True).start()
from orvane.sdk._tool.cli import main
sys.exit(main(sys.argv[1:]))
"""


def signals():
    if POSIX:
        return [(signal.SIGINT, 130), (signal.SIGTERM, 143)]
    return [("a line", 130)]


def start(*args):
    if POSIX:
        return subprocess.Popen(command(*args), env=environment(), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, universal_newlines=True)
    return subprocess.Popen([sys.executable, "-c", INTERRUPTED_BY_A_LINE] + [str(a) for a in args], env=environment(),
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            universal_newlines=True)


def stop(child, how):
    if how == "a line":
        child.stdin.write("\n")
        child.stdin.flush()
    else:
        child.send_signal(how)


@needs_probe
@pytest.mark.parametrize("how, status", signals())
def test_a_recording_stopped_early_is_a_complete_file(tmp_path, request, how, status):
    path = tmp_path / "clip.avi"
    child = start("record", DOME.endpoint, "--simulated", "-o", path, "--seconds", 60, "--quality", "vga")
    deadline = time.monotonic() + 30
    while not (path.exists() and path.stat().st_size > 600000) and time.monotonic() < deadline:  # 20 frames or so
        time.sleep(0.1)
    stop(child, how)
    out, err = child.communicate(timeout=60)
    assert child.returncode == status, err
    assert "Traceback" not in err and "stopped" in err
    assert out.startswith("%s: " % path) and out.endswith(" frames (stopped early)\n")
    frames = int(out.split(", ")[-1].split()[0])
    recordings.check_recording(str(path), {"codec": "mjpeg", "width": 640, "height": 480, "frames": frames},
                               request.node.name)


def test_ptz_moves_waits_until_still_and_tells_where_the_motors_are():
    cases = [
        (["move-to", 40, 20], ["still", "simulator: pan 40, tilt 20, zoom 1"]),
        (["move-to", 400, -90], ["still", "simulator: pan 180, tilt -15, zoom 1"]),  # clamped to the ranges
        (["move-by", -30, 10], ["still", "simulator: pan -30, tilt 10, zoom 1"]),
        (["step", 90], ["still", "simulator: pan 0, tilt 5, zoom 1"]),
        (["zoom-to", 1], ["still", "simulator: pan 0, tilt 0, zoom 30"]),
        (["zoom", "stop"], ["still", "simulator: pan 0, tilt 0, zoom 1"]),
        (["status"], ["still", "simulator: pan 0, tilt 0, zoom 1"]),
        (["--no-wait", "move-to", 180, 0], ["sent"]),
        (["move-to", 180, 0, "--no-wait", "--channel", -1], ["sent"]),  # options after the action too
    ]
    for action, lines in cases:
        done = tool("ptz", DOME.endpoint, "--simulated", *action)
        assert done.returncode == 0 and done.stderr == "", (action, done.stderr)
        assert done.stdout.splitlines()[:len(lines)] == lines, action
    done = tool("ptz", CUBE.endpoint, "--simulated", "step", 180)
    assert done.stdout.splitlines() == ["still", "simulator: pan -5, tilt 0, zoom 0"]


# ---- view ---------------------------------------------------------------------------------------

@pytest.mark.parametrize("how, status", signals())
def test_view_prints_its_address_and_ctrl_c_closes_everything(tmp_path, how, status):
    import http.client
    import urllib.parse
    child = start("view", DOME.endpoint, "--simulated", "--quality", "vga", "--out", tmp_path, "--verbose")
    try:
        first = child.stdout.readline()
        assert first.startswith("live view of %s: http://127.0.0.1:" % DOME.endpoint), child.stderr.read()
        url = urllib.parse.urlsplit(first.split(": ", 1)[1].strip())
        assert url.path == "/" and len(urllib.parse.parse_qs(url.query)["token"][0]) >= 32
        viewer = http.client.HTTPConnection(url.hostname, url.port, timeout=30)
        viewer.request("GET", "/stream?" + url.query)
        stream = viewer.getresponse()
        assert stream.status == 200 and stream.read(7) == b"--frame"
        stop(child, how)
        out, err = child.communicate(timeout=60)
        rest = stream.read()  # the server ended the stream
        viewer.close()
    finally:
        if child.poll() is None:
            child.kill()
    assert child.returncode == status, err
    assert "Traceback" not in err and "stopped" in err
    assert rest.count(b"--frame") >= 1
    # --verbose logs the requests, but never the token.
    assert "orvane.sdk.view: live view: GET /stream" in err and url.query.split("=")[1] not in err
