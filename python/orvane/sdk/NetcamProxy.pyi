# Type stub of the device proxy module orvane.sdk.NetcamProxy (a native
# module). Every request returns the SDK's request ID (>= 0) or a negative
# IPC_EC_* code; the answer comes later through `callback`.

from typing import Optional

from orvane.sdk.IPCDevice import IPCDevice as IPCDevice
from orvane.sdk.QZOpenNative import QZOpenNative as QZOpenNative, SDKReqCallback as SDKReqCallback

class NetcamProxy:
    """Object front over QZOpenNative: makes and deletes devices and sends their requests with its context value."""

    def __init__(self) -> None:
        """A proxy whose context value is 0."""
    def initDev(self, ip: str, port: int) -> Optional[int]:
        """Makes a device and binds it to an address and port; its handle, or 0 when the SDK refuses the binding."""
    def destroyDev(self, dev: IPCDevice) -> None:
        """Deletes the device dev.handle() names; swallows every Exception."""
    def reqLogin(self, dev: IPCDevice, user: str, pwd: str, callback: Optional[SDKReqCallback]) -> int:
        """Logs in to the device with a user name and password (exact str)."""
    def reqConnectDev(self, dev: IPCDevice, callback: Optional[SDKReqCallback]) -> int:
        """Fetches the device's attributes and capabilities."""
    def reqMotorStatus(self, dev: IPCDevice, callback: Optional[SDKReqCallback], iChannelID: int) -> int:
        """Asks which motors move (bits in mRval); iChannelID -1 is the camera itself."""
    def reqMotorMoveTo(self, dev: IPCDevice, callback: Optional[SDKReqCallback], iXCoord: int, iYCoord: int, iChannelID: int) -> int:
        """Pans and tilts to the given degrees."""
    def reqMotorMoveBy(self, dev: IPCDevice, callback: Optional[SDKReqCallback], iXCoord: int, iYCoord: int, iChannelID: int) -> int:
        """Pans and tilts by the given degrees."""
    def reqMotorMoveZoom(self, dev: IPCDevice, callback: Optional[SDKReqCallback], iDirection: int, iChannelID: int) -> int:
        """Zooms in (1) or out (-1)."""
    def reqMotorMoveZoomTo(self, dev: IPCDevice, callback: Optional[SDKReqCallback], fMultiple: int, iChannelID: int) -> int:
        """Zooms to a share of the range, a whole number 0 or 1."""
    def reqGetVideoPort(self, dev: IPCDevice, callback: Optional[SDKReqCallback]) -> int:
        """Asks for the video port (answered in mRval)."""
    def _NetcamProxy__initDevNative(self, pcAddress: str, iHttpPort: int, pDevCtxHandle: int) -> Optional[int]:
        """initDev's step: SDKCreateDevice, then SDKInitDevice; the context value is not used."""
    def _NetcamProxy__destroyDevNative(self, dev: IPCDevice, pDevCtxHandle: int) -> None:
        """destroyDev's step, without its guard: SDKDeleteDevice(dev.handle())."""
    def _NetcamProxy__reqLoginNative(self, dev: IPCDevice, pcUser: str, pcPwd: str, callback: Optional[SDKReqCallback], pDevCtxHandle: int) -> int:
        """reqLogin's step: SDKReqLogin with the context value as pContext."""
    def _NetcamProxy__reqConnectDevNative(self, dev: IPCDevice, callback: Optional[SDKReqCallback], pDevCtxHandle: int) -> int:
        """reqConnectDev's step: SDKReqConnectDev with the context value as pContext."""
    def _NetcamProxy__reqMotorStatusNative(self, dev: IPCDevice, callback: Optional[SDKReqCallback], iChannelID: int, pDevCtxHandle: int) -> int:
        """reqMotorStatus's step: SDKReqMotorStatus with the context value as pContext."""
    def _NetcamProxy__reqMotorMoveToNative(self, dev: IPCDevice, callback: Optional[SDKReqCallback], iXCoord: int, iYCoord: int, iChannelID: int, pDevCtxHandle: int) -> int:
        """reqMotorMoveTo's step: SDKReqMotorMoveTo with the context value as pContext."""
    def _NetcamProxy__reqMotorMoveByNative(self, dev: IPCDevice, callback: Optional[SDKReqCallback], iXCoord: int, iYCoord: int, iChannelID: int, pDevCtxHandle: int) -> int:
        """reqMotorMoveBy's step: SDKReqMotorMoveBy with the context value as pContext."""
    def _NetcamProxy__reqMotorMoveZoomNative(self, dev: IPCDevice, callback: Optional[SDKReqCallback], iDirection: int, iChannelID: int, pDevCtxHandle: int) -> int:
        """reqMotorMoveZoom's step: SDKReqMotorMoveZoom with the context value as pContext."""
    def _NetcamProxy__reqMotorMoveZoomToNative(self, dev: IPCDevice, callback: Optional[SDKReqCallback], fMultiple: int, iChannelID: int, pDevCtxHandle: int) -> int:
        """reqMotorMoveZoomTo's step: SDKReqMotorMoveZoomTo with the context value as pContext."""
    def _NetcamProxy__reqGetVideoPortNative(self, dev: IPCDevice, callback: Optional[SDKReqCallback], pDevCtxHandle: int) -> int:
        """reqGetVideoPort's step: SDKReqGetVideoPort with the context value as pContext."""
