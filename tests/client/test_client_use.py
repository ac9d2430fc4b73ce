"""What a program meets on the layer orvane.sdk.client beyond the happy
path: its own argument checks, stops that race the end of what they stop,
messages that say what to do, its log, and decoded frames."""

import logging
import sys
import threading

import pytest

from support.layer import WAIT, failure, wait_until

from orvane.sdk import client
from orvane.sdk.client import ClosedError, ErrorCode, Frame, PlayResult, Quality, RecordResult, SDKError
from orvane.sdk.client import _players

try:
    import numpy
    from PIL import Image
except ImportError:  # CPython 3.6 here, Linux or Windows, has neither
    numpy = Image = None

needs_pillow_and_numpy = pytest.mark.skipif(numpy is None, reason="decoding frames needs Pillow and NumPy")


class Index(object):
    """An integer of another library (as NumPy's are): an int through __index__."""

    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


# ---- the layer's own argument checks -----------------------------------------------

# (call on the session, the player or the logged-in dome; export that must not
# be called; exception; message)
BAD_ARGUMENTS = [
    (lambda s, d, p: s.device("192.0.2.10", 2 ** 32 + 80), "SDKCreateDevice", ValueError,
     "port must be from 1 to 65535, not 4294967376"),
    (lambda s, d, p: s.device("192.0.2.10", 80 - 2 ** 32), "SDKCreateDevice", ValueError, "not -4294967216"),
    (lambda s, d, p: s.device("192.0.2.10", 2 ** 64 + 80), "SDKCreateDevice", ValueError, "not 18446744073709551696"),
    (lambda s, d, p: s.device("192.0.2.10", 0), "SDKCreateDevice", ValueError, "port must be from 1 to 65535"),
    (lambda s, d, p: s.device("192.0.2.10", "80"), "SDKCreateDevice", TypeError,
     r"port must be an integer, not str \('80'\)"),
    (lambda s, d, p: s.device("192.0.2.10", 80.0), "SDKCreateDevice", TypeError, "port must be an integer, not float"),
    (lambda s, d, p: s.device("192.0.2.10", True), "SDKCreateDevice", TypeError, "port must be an integer, not bool"),
    (lambda s, d, p: s.device(b"192.0.2.10"), "SDKCreateDevice", TypeError, "address must be str, not bytes"),
    (lambda s, d, p: s.device("192.0.2.10\0"), "SDKCreateDevice", ValueError, "address must not contain a NUL"),
    (lambda s, d, p: d.login("admin", "se\udc80cret"), "SDKReqLogin", ValueError,
     "^password cannot be encoded as UTF-8 \\(a lone surrogate at position 2\\)$"),
    (lambda s, d, p: d.move_to(2 ** 32 + 90, 0), "SDKReqMotorMoveTo", ValueError,
     "pan must be from -2147483648 to 2147483647, not 4294967386"),
    (lambda s, d, p: d.move_by(0, -2 ** 31 - 1), "SDKReqMotorMoveBy", ValueError, "tilt must be from"),
    (lambda s, d, p: d.move_to(0, 0, channel=-2), "SDKReqMotorMoveTo", ValueError,
     "channel must be from -1 to 2147483647, not -2"),
    (lambda s, d, p: d.motor_status(channel=False), "SDKReqMotorStatus", TypeError, "channel must be an integer, not bool"),
    (lambda s, d, p: d.move_step(360), "SDKReqMotorMoveStep", ValueError, "direction must be from 0 to 359, not 360"),
    (lambda s, d, p: d.zoom(2), "SDKReqMotorMoveZoom", ValueError, "direction must be 1 or -1, not 2"),
    (lambda s, d, p: d.wait_still(interval=-0.1), "SDKReqMotorStatus", ValueError,
     r"interval must be 0 or more seconds, not -0.1"),
    (lambda s, d, p: d.wait_still(interval="1"), "SDKReqMotorStatus", TypeError,
     r"interval must be a number of seconds, not str"),
    (lambda s, d, p: d.zoom_to(0.5), "SDKReqMotorMoveZoomTo", TypeError, "share must be an integer, not float"),
    (lambda s, d, p: d.info.capabilities(list_type=-1).motor, "SDKDevIsSupportMotor", ValueError,
     r"list_type must be ListType.REMOTE \(0\) or .* or ListType.ALL \(4\), not -1"),
    (lambda s, d, p: p.preview(0, 5), "SDKPlayerStartPreview", ValueError,
     r"quality must be Quality.VGA \(0\) or Quality.HD \(1\), not 5"),
    (lambda s, d, p: p.preview(-1), "SDKPlayerStartPreview", ValueError, "channel must be from 0 to"),
    (lambda s, d, p: p.preview(0, Quality.VGA, max_frames=0), "SDKPlayerStartPreview", ValueError,
     "max_frames must be from 1 to"),
    (lambda s, d, p: p.playback(0, -1, 10), "SDKReqGetClientID", ValueError, "start must be from 0 to 2147483647"),
    (lambda s, d, p: p.playback(0, 0, 2 ** 31), "SDKReqGetClientID", ValueError, "end must be from 0 to 2147483647"),
    (lambda s, d, p: p.playback(0, 0, 10, kind=3), "SDKReqGetClientID", ValueError,
     r"kind must be PlaybackEvent.TIMING \(1\) or PlaybackEvent.MOTION \(2\), not 3"),
    (lambda s, d, p: p.seek(-1), "SDKPlayerSeek", ValueError, "when must be from 0 to"),
    (lambda s, d, p: p.change_quality(Quality.NONE), "SDKPlayerChangeQuality", ValueError, "quality must be"),
    (lambda s, d, p: p.snapshot(b"/tmp/sn\xe4pshot.jpg"), "SDKPlayerSnapshot", ValueError,
     r"^path must be UTF-8 when given as bytes: b'/tmp/sn\\xe4pshot.jpg' holds b'\\xe4' at byte 7$"),
    (lambda s, d, p: p.snapshot("/tmp/a\udcffb.jpg"), "SDKPlayerSnapshot", ValueError,
     "path cannot be encoded as UTF-8"),
    (lambda s, d, p: p.record("/tmp/a\0.avi"), "SDKPlayerStartRecord", ValueError, "path must not contain a NUL"),
    (lambda s, d, p: p.record(3), "SDKPlayerStartRecord", TypeError, "path must be a path .*, not int"),
]


def test_wrong_arguments_fail_before_any_sdk_call(session, dome, sim):
    with dome.player() as player:
        for call, export, error, message in BAD_ARGUMENTS:
            calls = sim.count(export)
            with pytest.raises(error, match=message):
                call(session, dome, player)
            assert sim.count(export) == calls, message


def test_integers_of_other_libraries_pass(session, dome, sim, fleet):
    entry = fleet["dome"]
    numbers = [Index] + ([numpy.int64, numpy.int32] if numpy is not None else [])
    for number in numbers:
        with session.device(entry["address"], number(entry["port"])) as device:
            assert str(device) == "%s:%d" % (entry["address"], entry["port"]) and type(device.port) is int
        dome.move_to(number(40), number(10), channel=number(-1)).result(WAIT)
        assert sim.last("SDKReqMotorMoveTo").ints[-3:] == [40, 10, -1]
    assert str(client.Device.__new__(client.Device)) == "?:?", "str() of a device that failed half-way"


# ---- stops that race the end -------------------------------------------------------

@pytest.fixture
def hold_event(monkeypatch, sim):
    """hold_event(field, export): the player's event `field` (one of the
    player context's callbacks) waits on the SDK's thread until `export` has
    been called once more; returns an Event set when the event arrives."""
    def hold(field, export):
        name = dict(_players._EVENTS)[field]
        original, arrived, calls = getattr(_players._PlayerCore, name), threading.Event(), sim.count(export)

        def held(self, *args):
            arrived.set()
            wait_until(lambda: sim.count(export) > calls)
            original(self, *args)
        monkeypatch.setattr(_players._PlayerCore, name, held)
        return arrived
    return hold


def test_stopping_a_recording_that_just_ended_by_itself_gives_its_result(dome, sim, tmp_path, hold_event):
    """The SDK has ended the recording and refuses the stop; its end is still on the way."""
    arrived = hold_event("RecordStopCallback", "SDKPlayerStopRecord")
    sim.set_recording_limit(200000)
    with dome.player() as player:
        player.preview(0, Quality.VGA).get(WAIT)
        clip = player.record(tmp_path / "full.avi")
        assert arrived.wait(WAIT)
        assert not clip.finished.done()
        done = clip.stop()
        assert done.reason == RecordResult.END_WITH_FULL_DISK and done == clip.finished.result(WAIT)
        assert sim.last("SDKPlayerStopRecord").result == ErrorCode.REJECTED


def test_stopping_a_preview_the_camera_refused_gives_the_refusal(dome, sim, hold_event):
    arrived = hold_event("PlayStopCallback", "SDKPlayerStopPreview")
    with dome.player() as player:
        stream = player.preview(5, Quality.VGA)
        assert arrived.wait(WAIT) and stream.active
        assert stream.stop() == PlayResult.INVALID_CHANNEL
        assert sim.last("SDKPlayerStopPreview").result == ErrorCode.REJECTED
        assert failure(stream.started).name == "QZPLAYER_PLAY_INVALID_CHANNEL" and not stream.active
        assert stream.stop() == PlayResult.INVALID_CHANNEL, "again, and on a stream that has ended"
        playing = player.preview(0, Quality.VGA)
        playing.get(WAIT)
        assert player.stop() == PlayResult.OK and player.stop() is None


@pytest.mark.parametrize("what", ["recording", "preview"])
def test_a_refused_stop_raises_while_it_goes_on(dome, sim, tmp_path, what):
    with dome.player() as player:
        stream = player.preview(0, Quality.VGA)
        stream.get(WAIT)
        target, export = (player.record(tmp_path / "clip.avi"), "SDKPlayerStopRecord") if what == "recording" \
            else (stream, "SDKPlayerStopPreview")
        if what == "recording":
            wait_until(lambda: target.duration >= 1)
        sim.set_next_result(export, ErrorCode.REJECTED)
        with pytest.raises(SDKError, match="^stopping the .* failed: IPC_EC_REJECTED"):
            target.stop(timeout=0.5)
        assert stream.active and (what == "preview" or not target.finished.done())
        stream.get(WAIT)
        ended = target.stop()
        assert ended == (PlayResult.OK if what == "preview" else target.finished.result(WAIT))


# ---- messages that say what to do --------------------------------------------------

def test_rejections_say_what_the_device_needs_first(session, fleet, sim):
    entry = fleet["dome"]
    with session.device(entry["address"], entry["port"]) as device:
        assert str(failure(device.connect())) == \
            "connect to 192.0.2.10:80 failed: IPC_EC_REJECTED (-8); log in first"
        failure(device.login(entry["user"], "wrong"))
        assert failure(device.move_to(10, 0)).hint == "log in first"
        sim.set_next_result("SDKReqGetVideoPort", ErrorCode.REJECTED)
        with pytest.raises(SDKError, match=r"IPC_EC_REJECTED \(-8\); log in first$"):
            device.video_port()
        with device.player() as player:
            refused = failure(player.preview(0, Quality.VGA).started)
            assert (refused.name, refused.hint) == ("QZPLAYER_PLAY_AUTH_FAILED", "log in first")
        device.login(entry["user"], entry["password"]).result(WAIT)
        sim.inject_answer_code("SDKReqMotorMoveTo", ErrorCode.REJECTED)
        assert str(failure(device.move_to(10, 0))).endswith("IPC_EC_REJECTED (-8); connect first")
        sim.inject_answer_code("SDKReqGetVideoPort", ErrorCode.REJECTED)
        assert failure(device.video_port()).hint is None, "logged in: the layer does not know why"
        device.connect().result(WAIT)
        sim.inject_answer_code("SDKReqMotorMoveTo", ErrorCode.REJECTED)
        assert failure(device.move_to(10, 0)).hint is None
        assert failure(device.move_to(0, 0, channel=3)).hint is None, "other codes have no hint"


def test_players_say_what_must_play_first(dome, tmp_path):
    with dome.player() as player:
        for call in (lambda: player.record(tmp_path / "clip.avi"), lambda: player.snapshot(tmp_path / "x.jpg"),
                     lambda: player.change_quality(Quality.HD), player.resume):
            with pytest.raises(SDKError, match="IPC_EC_REJECTED \\(-8\\); nothing plays: start a preview or a "
                                               "playback first$"):
                call()
        stream = player.preview(0, Quality.VGA)
        stream.get(WAIT)
        with pytest.raises(SDKError, match="the preview of 192.0.2.10:80 channel 0 plays: stop it first$"):
            player.preview(0, Quality.HD)
        clip = player.record(tmp_path / "clip.avi")
        with pytest.raises(SDKError, match="the recording to .*clip.avi runs: stop it first$"):
            player.record(tmp_path / "other.avi")
        assert not clip.finished.done()


def test_closed_objects_say_which_is_closed(session, fleet, tmp_path):
    entry = fleet["fixed"]
    device = session.device(entry["address"], entry["port"])
    player = device.player()
    player.close()
    with pytest.raises(ClosedError, match=r"^snapshot to .* failed: player of 192.0.2.20:80 is closed"):
        player.snapshot(tmp_path / "x.jpg")
    device.close()
    for call in (lambda: device.login("a", "b"), lambda: device.info.alias, device.player):
        with pytest.raises(ClosedError, match="device 192.0.2.20:80 is closed"):
            call()
    session.close()
    with pytest.raises(RuntimeError, match="the session is closed"):
        session.device(entry["address"], entry["port"])


# ---- logging -----------------------------------------------------------------------

def test_requests_and_answers_are_logged_without_passwords(session, fleet, sim, caplog):
    entry = fleet["dome"]
    logger = logging.getLogger("orvane.sdk.client")
    assert (logger.handlers, logger.level, logger.propagate) == ([], logging.NOTSET, True), "the program's to set"
    caplog.set_level(logging.DEBUG, logger="orvane.sdk.client")
    with session.device(entry["address"], entry["port"]) as device:
        failure(device.login(entry["user"], "a wrong secret"))
        device.login(entry["user"], entry["password"]).result(WAIT)
        assert device.video_port().result(WAIT) == entry["video_port"]
        with device.player() as player:
            stream = player.preview(0, Quality.VGA)
            stream.get(WAIT)
            sim.set_online(entry["address"], entry["port"], False)
            failure(stream.ended)
            sim.set_online(entry["address"], entry["port"], True)
        sim.set_latency_ms(5000)
        with pytest.raises(client.SDKTimeoutError):
            device.client_id(timeout=0.05).result(WAIT)
    messages = [(r.levelname, r.getMessage()) for r in caplog.records if r.name.startswith("orvane.sdk.client")]
    texts = [m for _, m in messages]
    assert "login to 192.0.2.10:80: sent, request" in "\n".join(texts)
    assert any(m.startswith("login to 192.0.2.10:80: IPC_EC_PERMISSION (-7) after ") and m.endswith(" ms")
               for m in texts)
    assert any(m.startswith("video port of 192.0.2.10:80: OK (%d) after " % entry["video_port"]) for m in texts)
    assert ("WARNING", "preview of 192.0.2.10:80 channel 0 failed: QZPLAYER_PLAY_DEVICE_OFFLINE (12)") in messages
    assert ("WARNING", "client ID of 192.0.2.10:80 failed: no answer in time (IPC_EC_TIMEOUT)") in messages
    everything = "\n".join(texts + [repr(r.args) for r in caplog.records])
    assert "a wrong secret" not in everything and entry["password"] not in everything


# ---- decoded frames ----------------------------------------------------------------

def test_decoding_needs_its_packages_and_a_jpeg(monkeypatch):
    with pytest.raises(ValueError, match=r"not a JPEG picture \(4 bytes starting b'\\x00\\x00\\x01\\xb3'\)"):
        Frame(b"\x00\x00\x01\xb3", 0.0, 0, Quality.VGA).image()
    jpeg = Frame(b"\xff\xd8\xff\xe0", 0.0, 0, Quality.VGA)
    if Image is not None:
        with pytest.raises(ValueError, match=r"the frame's JPEG picture \(4 bytes\) does not decode"):
            jpeg.image()
    monkeypatch.setitem(sys.modules, "PIL.Image", None)
    with pytest.raises(ImportError, match=r"^Frame.image\(\) needs Pillow, which is not installed") as caught:
        jpeg.image()
    assert caught.value.name == "PIL.Image"
    monkeypatch.setitem(sys.modules, "numpy", None)
    with pytest.raises(ImportError, match=r"^Frame.array\(\) needs numpy"):
        jpeg.array()


BARS = [(191, 191, 191), (191, 191, 0), (0, 191, 191), (0, 191, 0), (191, 0, 191), (191, 0, 0), (0, 0, 191)]


def drawn_pattern(height, width):
    """The simulator's colour bars over the upper two thirds and its grey ramp
    below them, without the text panel and the moving box."""
    expected = numpy.zeros((height, width, 3), dtype=int)
    bars_height = height * 2 // 3
    for i, colour in enumerate(BARS):
        expected[:bars_height, i * width // 7:(i + 1) * width // 7] = colour
    expected[bars_height:] = (numpy.arange(width) * 255 // (width - 1))[None, :, None]
    return expected, bars_height


def orange_box(pixels):
    """Where the pattern's moving box shows its orange fill (ys, xs), if it
    shows whole: it may pass under the text panel."""
    ys, xs = numpy.nonzero((pixels[:, :, 0] > 200) & (abs(pixels[:, :, 1] - 128) < 40) & (pixels[:, :, 2] < 70))
    side = 480 // 5 - 2 * (480 // 5 // 16)
    whole = len(ys) > 0.9 * side * side and ys.max() - ys.min() >= side - 4 and xs.max() - xs.min() >= side - 4
    return (ys, xs) if whole else None


@needs_pillow_and_numpy
def test_a_decoded_frame_is_what_the_simulator_drew(dome):
    with dome.player() as player:
        stream = player.preview(0, Quality.VGA)
        frame = stream.get(WAIT)
        while orange_box(frame.array().astype(int)) is None:
            frame = stream.get(WAIT)
    image, pixels = frame.image(), frame.array()
    assert (image.mode, image.size) == ("RGB", (640, 480))
    assert (pixels.shape, pixels.dtype) == ((480, 640, 3), numpy.uint8)
    assert (pixels == numpy.asarray(image)).all()
    got = pixels.astype(int)
    expected, bars_height = drawn_pattern(480, 640)
    compared = numpy.ones((480, 640), dtype=bool)

    def leave_out(ys, xs, margin=8):
        compared[max(0, ys.min() - margin):ys.max() + margin + 1, max(0, xs.min() - margin):xs.max() + margin + 1] = 0

    box_ys, box_xs = orange_box(got)
    leave_out(box_ys, box_xs)
    leave_out(*numpy.nonzero(got[:bars_height].max(axis=2) < 40))  # the text panel, on a near-black ground
    for i in range(1, 7):  # JPEG blurs the edges between the bars
        compared[:bars_height, i * 640 // 7 - 4:i * 640 // 7 + 4] = False
    compared[bars_height - 4:bars_height + 4] = False
    assert compared.mean() > 0.5
    difference = abs(got - expected).max(axis=2)[compared]
    # JPEG rings near edges that the masks above miss by a pixel or two: a
    # few pixels may stand further off, the picture as a whole may not.
    summary = (difference.mean(), numpy.percentile(difference, 99.9), difference.max())
    assert summary[0] < 3 and summary[1] < 40 and summary[2] < 96, summary
    centre = got[(box_ys.min() + box_ys.max()) // 2, (box_xs.min() + box_xs.max()) // 2]
    assert abs(centre - (255, 128, 0)).max() < 30, "the box is orange"
