"""The binding itself: QZOpenNative and NetcamProxy on the simulated SDK.

Starts the app context, creates devices of the simulator's fleet through
the device proxy, logs in, connects, reads what the device reports, drives
the motors of a speed dome, previews its video (saving a snapshot and a
short recording), plays back a recording, and stops again, printing what
happens on the way.

The proxy (NetcamProxy with IPCDevice objects) serves devices, log-in,
connection, motors and the video port; the app context, the queries and the
requests the proxy does not offer go to QZOpenNative directly."""

import ctypes
import os
import tempfile
import threading
import time
from typing import Any, Callable, Dict, Optional, Tuple

from orvane.sdk import QZOpenNative as native
from orvane.sdk.IPCDevice import IPCDevice
from orvane.sdk.NetcamProxy import NetcamProxy
from orvane.sdk.QZOpenNative import QZOpenNative as Q
from orvane.sdk.client import SimulatedDevice, simulated_fleet

ERROR_NAMES = {getattr(Q, n): n for n in vars(Q) if n.startswith("IPC_EC_")}
DEVICE_TYPES = {Q.IPC_DEV_TYPE_NONE: "none", Q.IPC_DEV_TYPE_IPC: "IPC", Q.IPC_DEV_TYPE_NVR: "NVR"}


class Answers(object):
    """Collects request answers, which arrive on the SDK's own threads."""

    def __init__(self) -> None:
        self._cond = threading.Condition()
        self._seen = {}  # type: Dict[int, Tuple[int, int]]

    def callback(self, label: str) -> Callable[..., None]:
        def on_answer(device: Optional[int], response: Any, kind: int, context: Optional[int]) -> None:
            with self._cond:
                print("  <- %-16s request %d: %s, value %d" % (
                    label, response.mReqID, ERROR_NAMES.get(response.mError, response.mError), response.mRval))
                self._seen[response.mReqID] = (response.mError, response.mRval)
                self._cond.notify_all()
        return on_answer

    def wait(self, request_id: int, timeout: float = 10.0) -> Tuple[int, int]:
        """(error, value) of the answer to `request_id`."""
        if request_id < 0:
            raise RuntimeError("the SDK refused the request: %d" % request_id)
        with self._cond:
            if not self._cond.wait_for(lambda: request_id in self._seen, timeout):
                raise RuntimeError("no answer to request %d" % request_id)
            return self._seen[request_id]

    def ask(self, label: str, send: Callable[[Callable[..., None]], int]) -> Tuple[int, int]:
        """Sends a request with `send(callback)` and waits for its answer."""
        return self.wait(send(self.callback(label)))


def text(address: Optional[int]) -> Optional[str]:
    return None if address is None else ctypes.string_at(address).decode("utf-8")


def show_device(handle: Optional[int]) -> None:
    print("  type %s, alias %r, model %r, software %r, hardware %r, video port %d" % (
        DEVICE_TYPES.get(Q.SDKDevGetType(handle), "?"), text(Q.SDKDevGetAlias(handle)),
        text(Q.SDKDevGetModel(handle)), text(Q.SDKDevGetSoftwareVersion(handle)),
        text(Q.SDKDevGetHardwareVersion(handle)), Q.SDKDevGetVideoPort(handle)))
    features = [("motor", Q.SDKDevIsSupportMotor), ("PTZ", Q.SDKDevIsSupportPTZ),
                ("calibration", Q.SDKDevIsSupportCalibrate), ("lens mask", Q.SDKDevIsSupportLensMask),
                ("manual alarm", Q.SDKDevIsSupportManualAlarm)]
    print("  supports: %s" % (", ".join(name for name, test in features if test(handle)) or "none of the five"))


def open_device(proxy: NetcamProxy, answers: Answers, entry: SimulatedDevice,
                password: Optional[str] = None) -> IPCDevice:
    handle = proxy.initDev(entry.address, entry.port)
    if not handle:
        raise RuntimeError("the SDK made no device for %s:%d" % (entry.address, entry.port))
    print("device 0x%x at %s:%d" % (handle, entry.address, entry.port))
    dev = IPCDevice(handle)
    secret = entry.password if password is None else password
    error, _ = answers.ask("log-in", lambda cb: proxy.reqLogin(dev, entry.user, secret, cb))
    if error == Q.IPC_EC_OK:
        answers.ask("connect", lambda cb: proxy.reqConnectDev(dev, cb))
    return dev


def drive_motors(proxy: NetcamProxy, answers: Answers, dev: IPCDevice) -> None:
    print("motors of the speed dome:")
    answers.ask("move to (90, 30)", lambda cb: proxy.reqMotorMoveTo(dev, cb, 90, 30, -1))
    deadline = time.time() + 10
    while time.time() < deadline:
        error, moving = answers.ask("motor status", lambda cb: proxy.reqMotorStatus(dev, cb, -1))
        if error or not moving:
            break
        time.sleep(0.2)
    answers.ask("move by (-20, 5)", lambda cb: proxy.reqMotorMoveBy(dev, cb, -20, 5, -1))
    answers.ask("step 135 deg", lambda cb: Q.SDKReqMotorMoveStep(dev.handle(), cb, 0, 135))
    answers.ask("zoom in", lambda cb: proxy.reqMotorMoveZoom(dev, cb, 1, -1))
    answers.ask("stop", lambda cb: Q.SDKReqMotorMoveStop(dev.handle(), cb, 0))


class PlayerEvents(object):
    """The player's ten callbacks: prints the events (the first frame of each
    stream and the play time in summary) and lets the demonstration wait."""

    def __init__(self) -> None:
        self.cond = threading.Condition()
        self.counts = {}  # type: Dict[str, int]
        self.ctx = native.SDKPlayerCallbackContext()
        for name in ("PlayStart", "PlayStop", "PlayPaused", "PlayTime", "Snapshot", "RecordStart",
                     "RecordStop", "RecordDuration", "ChangeQuality", "ReceiveData"):
            setattr(self.ctx, name + "Callback", self._on(name))

    def _on(self, name: str) -> Callable[..., None]:
        def event(handle: Optional[int], *args: Any) -> None:
            with self.cond:
                self.counts[name] = self.counts.get(name, 0) + 1
                first_frame = name == "ReceiveData" and self.counts.get("PlayStart", 0) > self.counts.get("shown", 0)
                if first_frame:
                    self.counts["shown"] = self.counts["PlayStart"]
                self.cond.notify_all()
            if name == "ReceiveData":
                if first_frame:
                    print("  <- frames: JPEG pictures, the first of %d bytes" % args[1])
            elif name == "PlayTime":
                print("  <- play time %s UTC" % time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(args[0])))
            else:
                print("  <- %s%s" % (name, "" if not args else " " + ", ".join(
                    repr(a.decode("utf-8")) if isinstance(a, bytes) else str(a) for a in args)))
        return event

    def after(self, action: Callable[[], Any], name: str, count: int = 1, timeout: float = 20.0) -> None:
        """Runs `action` and waits for `count` more `name` events."""
        with self.cond:
            target = self.counts.get(name, 0) + count
        action()
        with self.cond:
            if not self.cond.wait_for(lambda: self.counts.get(name, 0) >= target, timeout):
                raise RuntimeError("no %s event" % name)


def show_player(answers: Answers, handle: Optional[int]) -> None:
    out = tempfile.mkdtemp(prefix="orvane-demo-")
    snapshot, clip = os.path.join(out, "snapshot.jpg"), os.path.join(out, "clip.avi")
    events = PlayerEvents()
    player = Q.SDKCreatePlayer(events.ctx)
    if player is None:
        raise RuntimeError("the SDK made no player")
    print("player 0x%x: preview of channel 0 in VGA" % player)
    events.after(lambda: Q.SDKPlayerStartPreview(player, handle, 0, Q.QZPLAYER_PLAY_QUALITY_VGA, None),
                 "ReceiveData", 3)
    events.after(lambda: Q.SDKPlayerSnapshot(player, snapshot), "Snapshot")
    events.after(lambda: Q.SDKPlayerStartRecord(player, clip), "RecordDuration", 2)
    events.after(lambda: Q.SDKPlayerStopRecord(player), "RecordStop")
    events.after(lambda: Q.SDKPlayerChangeQuality(player, Q.QZPLAYER_PLAY_QUALITY_HD), "ChangeQuality")
    events.after(lambda: Q.SDKPlayerStopPreview(player), "PlayStop")

    _, client = answers.ask("client ID", lambda cb: Q.SDKReqGetClientID(handle, cb, 0))
    start = int(time.time()) // 60 * 60 - 3600
    print("playback of the timed recording from %s UTC, 3 seconds" % time.strftime("%H:%M:%S", time.gmtime(start)))
    events.after(lambda: Q.SDKPlayerStartPlayback(player, handle, client, 0, Q.QZPLAYER_PLAYBACK_EVENT_TIMING,
                                                  start, start + 3, None), "PlayTime")
    events.after(lambda: Q.SDKPlayerPause(player), "PlayPaused")
    print("seek to the last second, then resume")
    Q.SDKPlayerSeek(player, start + 2)
    events.after(lambda: Q.SDKPlayerResume(player), "PlayStop")
    Q.SDKDeletePlayer(player)
    print("the snapshot is %s, the recording %s" % (snapshot, clip))


def main() -> None:
    answers = Answers()
    devices = simulated_fleet()
    dome = next(d for d in devices if "ptz" in d.capabilities)
    fixed = next(d for d in devices if "motor" not in d.capabilities and d.type == Q.IPC_DEV_TYPE_IPC)
    proxy = NetcamProxy()

    print("starting the app context (synchronously)")
    answers.wait(Q.SDKAppReqStart(answers.callback("app start"), 0, 1))

    dev = open_device(proxy, answers, dome)
    show_device(dev.handle())
    answers.ask("video port", lambda cb: proxy.reqGetVideoPort(dev, cb))
    answers.ask("client ID", lambda cb: Q.SDKReqGetClientID(dev.handle(), cb, 0))
    drive_motors(proxy, answers, dev)
    show_player(answers, dev.handle())

    print("the fixed camera, with a wrong password:")
    other = open_device(proxy, answers, fixed, password=fixed.password + "?")
    print("a motor request to it:")
    answers.ask("move to", lambda cb: proxy.reqMotorMoveTo(other, cb, 10, 10, -1))
    print("an address the SDK refuses: initDev -> %r" % proxy.initDev("not an address", 80))

    for device in (dev, other):
        proxy.destroyDev(device)
    print("stopping the app context")
    answers.wait(Q.SDKAppReqStop(answers.callback("app stop")))
    print("done")


if __name__ == "__main__":
    main()
