"""The simulated SDK's fleet, read from the file the simulator reads.

The simulated SDK answers as the devices of a fleet file would: the file
that the environment variable ``QZSIM_FLEET`` names, else ``fleet.json``
beside the library in ``orvane/dll/``. :func:`simulated_fleet` reads the same
file, so that programs and the examples find the simulated cameras and their
credentials without a copy of their own. A deployment with the maker's SDK
has no fleet file, and the helper says so."""

import json
import os
from typing import Any, Dict, List, Optional, Tuple

__all__ = ["SimulatedDevice", "simulated_fleet", "FLEET_VARIABLE"]

FLEET_VARIABLE = "QZSIM_FLEET"

# The fleet file's capability keys, and the names Capabilities.names() gives them.
_CAPABILITIES = (("motor", "motor"), ("ptz", "ptz"), ("calibrate", "calibration"),
                 ("lens_mask", "lens_mask"), ("manual_alarm", "manual_alarm"))


def _fleet_path() -> str:
    named = os.environ.get(FLEET_VARIABLE)
    if named:
        return named
    package = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    return os.path.join(package, "dll", "fleet.json")


def _names(capabilities: Dict[str, Any]) -> Tuple[str, ...]:
    return tuple(name for key, name in _CAPABILITIES if capabilities.get(key) is True)


class SimulatedDevice(object):
    """One device of the simulated fleet.

    ``type`` is a :data:`DeviceType` member; ``capabilities`` the names of
    what the device itself supports (as :meth:`Capabilities.names` gives
    them), ``channels`` the same for each channel of a recorder (empty for a
    camera). ``user`` and ``password`` are the simulated camera's own
    credentials; ``repr`` and ``str`` never show them."""

    __slots__ = ("address", "port", "model", "type", "alias", "software_version", "hardware_version",
                 "video_port", "capabilities", "channels", "user", "_password")

    def __init__(self, address: str, port: int, model: str, type: Any, alias: str,
                 software_version: str, hardware_version: str, video_port: int,
                 capabilities: Tuple[str, ...], channels: Tuple[Tuple[str, ...], ...],
                 user: str, password: str) -> None:
        self.address = address
        self.port = port
        self.model = model
        self.type = type
        self.alias = alias
        self.software_version = software_version
        self.hardware_version = hardware_version
        self.video_port = video_port
        self.capabilities = capabilities
        self.channels = channels
        self.user = user
        self._password = password

    @property
    def password(self) -> str:
        """The password the simulated device accepts."""
        return self._password

    @property
    def endpoint(self) -> str:
        """``address:port``, an IPv6 address in brackets."""
        host = "[%s]" % self.address if ":" in self.address else self.address
        return "%s:%d" % (host, self.port)

    def __repr__(self) -> str:
        return "<SimulatedDevice %s %s %s %r capabilities=%s>" % (
            self.endpoint, getattr(self.type, "name", self.type), self.model, self.alias,
            ",".join(self.capabilities) or "none")

    __str__ = __repr__


def _entry(raw: Dict[str, Any], types: Dict[str, Any]) -> SimulatedDevice:
    channels = tuple(_names(channel.get("capabilities", {})) for channel in raw.get("channels", ()))
    return SimulatedDevice(
        address=str(raw["address"]), port=int(raw["port"]), model=str(raw["model"]),
        type=types[raw["type"]], alias=str(raw["alias"]), software_version=str(raw["software_version"]),
        hardware_version=str(raw["hardware_version"]), video_port=int(raw["video_port"]),
        capabilities=_names(raw["capabilities"]), channels=channels, user=str(raw["user"]),
        password=str(raw["password"]))


def simulated_fleet(path: Optional[str] = None) -> List[SimulatedDevice]:
    """The devices of the simulated SDK's fleet, in the file's order.

    Reads `path`, else the file the simulator reads (``QZSIM_FLEET``, else
    ``orvane/dll/fleet.json``). Raises :class:`FileNotFoundError` when there
    is no such file (no simulated SDK is installed, or ``QZSIM_FLEET`` names
    no file) and :class:`ValueError` when the file is not a fleet."""
    from .client import DeviceType  # not at the top: the layer imports this module

    where = path or _fleet_path()
    try:
        with open(where, "rb") as f:
            text = f.read()
    except FileNotFoundError:
        if path is None and not os.environ.get(FLEET_VARIABLE):
            raise FileNotFoundError(
                2, "no simulated SDK is installed: its fleet file is missing (the package was built without "
                   "the simulator, or the maker's SDK took its place; %s names another fleet file)"
                   % FLEET_VARIABLE, where)
        raise FileNotFoundError(2, "the fleet file is missing", where)
    types = {"ipc": DeviceType.IPC, "nvr": DeviceType.NVR}
    try:
        devices = json.loads(text.decode("utf-8"))["devices"]
        return [_entry(raw, types) for raw in devices]
    except (ValueError, KeyError, TypeError, AttributeError) as error:
        raise ValueError("%s is not a fleet file the simulator reads (%s: %s)" % (where, type(error).__name__, error))
