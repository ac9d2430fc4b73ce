"""Where the simulated SDK's motors are: its inspection export
``QZSim_GetMotorPosition``, which a real SDK does not have."""

import ctypes
from typing import Optional, Tuple

from .. import QZOpenNative as native
from ..QZOpenNative import QZOpenNative as Q
from .common import Address


def motor_position(address: Address, channel: int) -> Optional[Tuple[int, int, int]]:
    """(pan, tilt, zoom) of the fleet camera at `address`, or None where the
    SDK is not the simulated one or the channel has no motors. Needs a
    started app context (an open session)."""
    get = getattr(ctypes.CDLL(native.__DLL_PATH__), "QZSim_GetMotorPosition", None)
    if get is None:
        return None
    get.argtypes = [ctypes.c_void_p, ctypes.c_int32] + [ctypes.POINTER(ctypes.c_int32)] * 3
    get.restype = ctypes.c_int32
    # A device context of its own: the simulator answers for any context
    # bound to the camera's address, with no log-in.
    handle = Q.SDKCreateDevice()
    if not handle:
        return None
    try:
        if Q.SDKInitDevice(handle, address.host, address.port) != 0:
            return None
        pan, tilt, zoom = ctypes.c_int32(), ctypes.c_int32(), ctypes.c_int32()
        if get(handle, channel, ctypes.byref(pan), ctypes.byref(tilt), ctypes.byref(zoom)) != 0:
            return None
        return pan.value, tilt.value, zoom.value
    finally:
        Q.SDKDeleteDevice(handle)
