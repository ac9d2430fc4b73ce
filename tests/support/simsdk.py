"""Access to the simulated SDK's inspection interface (the QZSim_* exports)
through ctypes, for the tests."""

import ctypes
from ctypes import (POINTER, Structure, c_char_p, c_int32, c_int64, c_uint8,
                    c_uint64)

MAX_PTRS, MAX_INTS, MAX_STRS, STR_CAP = 10, 8, 2, 256


class _String(Structure):
    _fields_ = [("present", c_int32), ("length", c_int32), ("hashed", c_int32),
                ("truncated", c_int32), ("bytes", c_uint8 * STR_CAP),
                ("digest", c_uint8 * 32)]


class _Call(Structure):
    _fields_ = [("seq", c_uint64), ("nptrs", c_int32), ("nints", c_int32),
                ("nstrs", c_int32), ("injected", c_int32),
                ("ptrs", c_uint64 * MAX_PTRS), ("ints", c_int64 * MAX_INTS),
                ("strs", _String * MAX_STRS), ("result", c_int64)]


class Text(object):
    """A string argument as the simulator recorded it."""

    def __init__(self, raw, lib):
        self.present = bool(raw.present)
        self.length = raw.length
        self.hashed = bool(raw.hashed)
        self.data = bytes(raw.bytes[:raw.length]) if raw.present and not raw.hashed else None
        self._raw = _String.from_buffer_copy(raw)
        self._lib = lib

    def matches(self, data):
        """True when the recorded string is exactly `data` (bytes); the
        simulator tells, since only it knows the key of its digests."""
        rc = self._lib.QZSim_StringMatches(ctypes.byref(self._raw), data, len(data))
        assert rc in (0, 1)
        return rc == 1


class Call(object):
    """One recorded call: pointer, int and string arguments in order."""

    def __init__(self, raw, lib):
        self.seq = raw.seq
        self.ptrs = [raw.ptrs[i] for i in range(raw.nptrs)]
        self.ints = [raw.ints[i] for i in range(raw.nints)]
        self.strs = [Text(raw.strs[i], lib) for i in range(raw.nstrs)]
        self.result = raw.result
        self.injected = bool(raw.injected)


class Simulator(object):
    def __init__(self, path):
        lib = self.lib = ctypes.CDLL(path)
        lib.QZSim_CallCount.argtypes = [c_char_p]
        lib.QZSim_CallCount.restype = c_int64
        lib.QZSim_LastCall.argtypes = [c_char_p, POINTER(_Call)]
        lib.QZSim_LastCall.restype = c_int32
        lib.QZSim_StringMatches.argtypes = [POINTER(_String), c_char_p, c_int64]
        lib.QZSim_StringMatches.restype = c_int32
        lib.QZSim_SetNextResult.argtypes = [c_char_p, c_int64]
        lib.QZSim_SetNextResult.restype = c_int32
        lib.QZSim_InjectAnswerCode.argtypes = [c_char_p, c_int32]
        lib.QZSim_InjectAnswerCode.restype = c_int32
        lib.QZSim_SetLatencyMs.argtypes = [c_int32]
        lib.QZSim_SetLatencyMs.restype = None
        lib.QZSim_SetDeviceOnline.argtypes = [c_char_p, c_int32, c_int32]
        lib.QZSim_SetDeviceOnline.restype = c_int32
        lib.QZSim_WaitIdle.argtypes = [c_int32]
        lib.QZSim_WaitIdle.restype = c_int32
        for name in ("QZSim_PendingCount", "QZSim_ThreadCount",
                     "QZSim_DeviceCount", "QZSim_PlayerCount"):
            getattr(lib, name).argtypes = []
            getattr(lib, name).restype = c_int32
        lib.QZSim_Reset.argtypes = []
        lib.QZSim_Reset.restype = None
        for name in ("QZSim_SetFrameRate", "QZSim_SetPlaybackSpeed"):
            getattr(lib, name).argtypes = [c_int32]
            getattr(lib, name).restype = c_int32
        lib.QZSim_SetRecordingLimitBytes.argtypes = [c_int64]
        lib.QZSim_SetRecordingLimitBytes.restype = c_int32
        lib.QZSim_GetMotorPosition.argtypes = [ctypes.c_void_p, c_int32] + [POINTER(c_int32)] * 3
        lib.QZSim_GetMotorPosition.restype = c_int32

    def reset(self):
        self.lib.QZSim_Reset()

    def count(self, export):
        return self.lib.QZSim_CallCount(export.encode())

    def last(self, export):
        """The latest call of `export`, or None when it was not called."""
        raw = _Call()
        rc = self.lib.QZSim_LastCall(export.encode(), ctypes.byref(raw))
        assert rc in (0, 1), "unknown export %s" % export
        return Call(raw, self.lib) if rc == 0 else None

    def set_next_result(self, export, value):
        assert self.lib.QZSim_SetNextResult(export.encode(), value) == 0

    def inject_answer_code(self, export, code):
        assert self.lib.QZSim_InjectAnswerCode(export.encode(), code) == 0

    def set_latency_ms(self, ms):
        self.lib.QZSim_SetLatencyMs(ms)

    def set_online(self, address, port, online):
        return self.lib.QZSim_SetDeviceOnline(address.encode(), port, int(online))

    def set_frame_rate(self, fps):
        assert self.lib.QZSim_SetFrameRate(fps) == 0

    def set_playback_speed(self, times):
        assert self.lib.QZSim_SetPlaybackSpeed(times) == 0

    def set_recording_limit(self, size):
        assert self.lib.QZSim_SetRecordingLimitBytes(size) == 0

    def motor_position(self, device, channel=-1):
        """(pan, tilt, zoom) of the fleet camera that `device` (a handle) is
        bound to, or None for a channel without motors."""
        pan, tilt, zoom = c_int32(), c_int32(), c_int32()
        if self.lib.QZSim_GetMotorPosition(device, channel, ctypes.byref(pan), ctypes.byref(tilt),
                                           ctypes.byref(zoom)) != 0:
            return None
        return pan.value, tilt.value, zoom.value

    def wait_idle(self, timeout_s=10.0):
        return self.lib.QZSim_WaitIdle(int(timeout_s * 1000)) == 0

    def pending(self):
        return self.lib.QZSim_PendingCount()

    def threads(self):
        return self.lib.QZSim_ThreadCount()

    def devices(self):
        return self.lib.QZSim_DeviceCount()

    def players(self):
        return self.lib.QZSim_PlayerCount()
