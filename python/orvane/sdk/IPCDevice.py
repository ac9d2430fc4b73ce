"""A device as the device proxy addresses it: an object that yields the
handle made by ``NetcamProxy.initDev`` (or ``QZOpenNative.SDKCreateDevice``)."""


class IPCDevice(object):
    """设备对象：保存设备句柄，``handle()`` 返回它。"""

    def __init__(self, handle):
        self._handle = handle

    def handle(self):
        """返回设备句柄。"""
        return self._handle

    def __repr__(self):
        return "IPCDevice(%r)" % (self._handle,)
