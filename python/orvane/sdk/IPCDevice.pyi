# Type stub of the stand-in module orvane.sdk.IPCDevice, shipped with the
# simulated SDK (a deployment installs the maker's module in its place).

from typing import Optional

class IPCDevice(object):
    """A device as NetcamProxy addresses it: holds the handle that initDev returned."""

    def __init__(self, handle: Optional[int]) -> None:
        """Wraps a device handle."""
    def handle(self) -> Optional[int]:
        """The device handle."""
