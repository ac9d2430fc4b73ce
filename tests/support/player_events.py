"""A player context that notes every event, for the player tests."""

import ctypes
import struct
import threading

EVENTS = ["PlayStart", "PlayStop", "PlayPaused", "PlayTime", "Snapshot", "RecordStart",
          "RecordStop", "RecordDuration", "ChangeQuality", "ReceiveData"]


class Events(object):
    """A player context whose ten callables note every event; frames are
    kept as JPEG bytes (copied while the SDK's buffer is valid)."""

    def __init__(self, mod):
        self.cond = threading.Condition()
        self.log, self.frames = [], []
        self.ctx = mod.SDKPlayerCallbackContext()
        for name in EVENTS:
            setattr(self.ctx, name + "Callback", self._recorder(name))
        self.ctx.ReceiveDataCallback = self._frame
        self.on_frame = None

    def _note(self, entry):
        with self.cond:
            self.log.append(entry)
            self.cond.notify_all()

    def _recorder(self, name):
        return lambda *args: self._note((name,) + args)

    def _frame(self, handle, address, length):
        data = ctypes.string_at(address, length)
        with self.cond:
            self.frames.append((handle, data))
        self._note(("ReceiveData", handle, length))
        if self.on_frame:
            self.on_frame(handle)

    def names(self, handle=None):
        with self.cond:
            return [e[0] for e in self.log if handle is None or e[1] == handle]

    def of(self, name):
        with self.cond:
            return [e for e in self.log if e[0] == name]

    def wait(self, predicate, timeout=20):
        with self.cond:
            assert self.cond.wait_for(predicate, timeout), self.log[-10:]

    def wait_for(self, name, count=1):
        self.wait(lambda: sum(1 for e in self.log if e[0] == name) >= count)
        return self.of(name)


# Start-of-frame markers: C0 to CF but for DHT (C4), JPG (C8) and DAC (CC).
_SOF_MARKERS = set(range(0xC0, 0xD0)) - {0xC4, 0xC8, 0xCC}


def frame_header(jpeg):
    """(width, height, components) from the start-of-frame segment of a
    JPEG, read from its headers (no imaging library needed)."""
    assert jpeg[:2] == b"\xff\xd8", "not a JPEG"
    at = 2
    while at + 4 <= len(jpeg):
        assert jpeg[at] == 0xFF, "no marker at offset %d" % at
        marker = jpeg[at + 1]
        if marker == 0xFF:  # fill byte
            at += 1
        elif marker == 0x01 or 0xD0 <= marker <= 0xD7:  # no length field
            at += 2
        elif marker in _SOF_MARKERS:
            _, height, width, components = struct.unpack(">BHHB", jpeg[at + 4:at + 10])
            return width, height, components
        else:
            assert marker != 0xDA, "scan data before the frame header"
            at += 2 + struct.unpack(">H", jpeg[at + 2:at + 4])[0]
    raise AssertionError("no frame header")


def size_of(jpeg):
    return frame_header(jpeg)[:2]
