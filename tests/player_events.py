"""A player context that notes every event, for the player tests."""

import ctypes
import io
import threading

from PIL import Image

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


def size_of(jpeg):
    return Image.open(io.BytesIO(jpeg)).size
