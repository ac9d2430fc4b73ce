"""Uses of the stubs that a type checker must accept, and, each marked with
the error it must report, uses it must refuse. Type-checked by mypy with
--warn-unused-ignores (scripts/check_package.sh), so a refusal that goes
missing fails as well as a wrong one; never run."""

import ctypes
from typing import Optional

from orvane.sdk.IPCDevice import IPCDevice
from orvane.sdk.NetcamProxy import NetcamProxy
from orvane.sdk.QZOpenNative import QZOpenNative as Q
from orvane.sdk.QZOpenNative import SDKIPCReqResponse, SDKPlayerCallbackContext


def on_answer(device: Optional[int], response: SDKIPCReqResponse, kind: int, context: Optional[int]) -> None:
    print(response.mReqID + response.mError + response.mRval)


def on_time(player: int, seconds: int) -> None:
    pass


def on_path(player: int, code: int, path: Optional[bytes]) -> None:
    pass


def binding() -> None:
    Q.SDKAppReqStart()
    handle = Q.SDKCreateDevice()
    Q.SDKInitDevice(handle, "192.0.2.10", 80)
    Q.SDKInitDevice(handle, b"192.0.2.10", 80)  # type: ignore[arg-type]
    Q.SDKReqLogin(handle, on_answer, None, "admin", "secret")
    Q.SDKReqLogin(handle, None, 0, "admin", None)  # type: ignore[arg-type]
    Q.SDKReqMotorMoveZoomTo(handle, on_answer, 0, 1)
    Q.SDKReqMotorMoveZoomTo(handle, on_answer, 0, 0.5)  # type: ignore[arg-type]
    Q.SDKReqMotorStatus(handle, lambda device, response, kind, context: None, 0, iChannelID=2)
    Q.SDKDevIsSupportPTZ(handle, iChannel=0)
    alias: int = Q.SDKDevGetAlias(handle)  # type: ignore[assignment]
    address = Q.SDKDevGetAlias(handle)
    if address is not None:
        print(ctypes.string_at(address).decode("utf-8") + str(alias))
    Q.QZPLAYER_PLAY_DEIVCE_EXCEPTION + Q.IPC_EC_OK
    Q.QZPLAYER_PLAY_DEVICE_EXCEPTION  # type: ignore[attr-defined]

    ctx = SDKPlayerCallbackContext()
    ctx.PlayTimeCallback = on_time
    ctx.SnapshotCallback = on_path
    ctx.RecordStopCallback = on_time  # type: ignore[assignment]
    player = Q.SDKCreatePlayer(ctx)
    player + 1  # type: ignore[operator]
    Q.SDKPlayerStartPreview(player, handle, 0, Q.QZPLAYER_PLAY_QUALITY_VGA, None)
    Q.SDKPlayerSeek(player, 2 ** 31)
    Q.SDKPlayerChangeQuality(player)
    Q.SDKPlayerSnapshot(player, "/tmp/snapshot.jpg")
    deleted: int = Q.SDKDeletePlayer(player)  # type: ignore[assignment]
    Q.SDKDeleteDevice(handle)
    print(deleted)


def proxy() -> None:
    proxy = NetcamProxy()
    dev = IPCDevice(proxy.initDev("192.0.2.10", 80))
    proxy.reqLogin(dev, "admin", "secret", on_answer)
    proxy.reqLogin(dev, "admin", 1234, on_answer)  # type: ignore[arg-type]
    proxy.reqMotorMoveTo(dev, None, 90, 30, -1)
    proxy.reqMotorStatus(dev, on_answer)  # type: ignore[call-arg]
    proxy.destroyDev(dev)
