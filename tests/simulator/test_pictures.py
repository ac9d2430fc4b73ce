"""Pictures a person can look at: the frames are JPEGs of the moving test
pattern, snapshots are JPEG files of the current frame, recordings are
Motion-JPEG AVI files that ffprobe reads with the frames delivered."""

import io

import pytest

from support import recordings
from support.marks import needs_ffprobe
from support.player_events import frame_header, size_of

try:
    from PIL import Image, ImageChops
except ImportError:  # CPython 3.6 here, Linux or Windows, has no Pillow
    Image = None

needs_pillow = pytest.mark.skipif(Image is None, reason="compares decoded pixels, which needs Pillow")


@pytest.fixture
def streaming(Q, sim, devices, events):
    """A player previewing the dome at VGA with its first frames in."""
    sim.set_frame_rate(20)
    dev = devices()
    h = Q.SDKCreatePlayer(events.ctx)
    assert Q.SDKPlayerStartPreview(h, dev, 0, Q.QZPLAYER_PLAY_QUALITY_VGA, None) == 0
    events.wait_for("ReceiveData", 2)
    yield h
    Q.SDKDeletePlayer(h)


def test_frames_are_colour_jpegs(events, streaming):
    assert frame_header(events.frames[0][1]) == (640, 480, 3)


@needs_pillow
def test_frames_are_pictures_of_a_moving_pattern(events, streaming):
    events.wait_for("ReceiveData", 6)
    first, last = (Image.open(io.BytesIO(f[1])) for f in (events.frames[0], events.frames[5]))
    assert first.format == "JPEG" and first.size == (640, 480) and first.mode == "RGB"
    assert ImageChops.difference(first, last).getbbox() is not None


def test_snapshot_writes_the_current_frame(Q, events, streaming, tmp_path):
    path = tmp_path / u"sn\u00e4pshot.jpg"
    assert Q.SDKPlayerSnapshot(streaming, str(path)) == 0
    ((_, h, code, reported),) = events.wait_for("Snapshot")
    assert (h, code, reported) == (streaming, Q.QZPLAYER_SNAPSHOT_OK, str(path).encode("utf-8"))
    data = path.read_bytes()
    assert size_of(data) == (640, 480)
    assert data in [f[1] for f in events.frames]


def test_snapshot_to_an_unwritable_path(Q, events, streaming, tmp_path):
    path = tmp_path / "missing" / "x.jpg"
    assert Q.SDKPlayerSnapshot(streaming, str(path)) == 0
    ((_, h, code, reported),) = events.wait_for("Snapshot")
    assert code == Q.QZPLAYER_SNAPSHOT_FAIL and reported == str(path).encode() and not path.exists()


@needs_ffprobe
def test_recording_holds_the_frames_delivered(Q, events, streaming, tmp_path, request):
    path = tmp_path / "clip.avi"
    assert Q.SDKPlayerStartRecord(streaming, str(path)) == 0
    events.wait_for("RecordStart")
    events.wait_for("RecordDuration", 2)
    assert Q.SDKPlayerStopRecord(streaming) == 0
    ((_, h, code, reported),) = events.wait_for("RecordStop")
    assert (h, code, reported) == (streaming, Q.QZPLAYER_RECORD_OK, str(path).encode())
    names = events.names()
    recorded = names[names.index("RecordStart"):names.index("RecordStop")].count("ReceiveData")
    assert [e[2] for e in events.of("RecordDuration")][:2] == [1, 2]
    recordings.check_recording(path, {"codec": "mjpeg", "width": 640, "height": 480, "frames": recorded,
                                      "duration": [recorded / 20.0 - 0.06, recorded / 20.0 + 0.06]},
                               request.node.name)


def test_recording_errors(Q, events, streaming, tmp_path):
    short = tmp_path / "short.avi"
    assert Q.SDKPlayerStartRecord(streaming, str(short)) == 0
    events.wait_for("RecordStart")
    assert Q.SDKPlayerStopRecord(streaming) == 0
    assert events.wait_for("RecordStop")[-1][2] == Q.QZPLAYER_RECORD_TOO_SHORT and not short.exists()
    unwritable = tmp_path / "missing" / "clip.avi"
    assert Q.SDKPlayerStartRecord(streaming, str(unwritable)) == 0
    assert events.wait_for("RecordStop", 2)[-1][2:] == (Q.QZPLAYER_RECORD_IO_ERROR, str(unwritable).encode())
    assert events.of("RecordStart") == [("RecordStart", streaming)] and not unwritable.exists()
    assert Q.SDKPlayerStopRecord(streaming) == Q.IPC_EC_REJECTED


@needs_ffprobe
def test_deleting_the_player_while_recording_ends_the_file(Q, sim, devices, events, tmp_path, request):
    sim.set_frame_rate(20)
    dev = devices()
    h = Q.SDKCreatePlayer(events.ctx)
    Q.SDKPlayerStartPreview(h, dev, 0, 0, None)
    events.wait_for("ReceiveData")
    path = tmp_path / "cut.avi"
    Q.SDKPlayerStartRecord(h, str(path))
    events.wait_for("RecordDuration")
    Q.SDKDeletePlayer(h)
    assert "RecordStop" not in events.names()
    recordings.check_recording(path, {"frames": [20, None]}, request.node.name)
