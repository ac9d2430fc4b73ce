"""The SDK's code families and the errors of the layer."""

import concurrent.futures
import enum
from typing import TYPE_CHECKING, Any, Dict, List, Optional, Tuple, Type, Union, cast

from ..QZOpenNative import QZOpenNative as _Q

# The public home of every name here: the package re-exports them.
_PUBLIC = __name__.rpartition(".")[0]


class _CodeMeta(enum.EnumMeta):
    if TYPE_CHECKING:  # members are made at run time from the binding's constants
        def __getattr__(cls, name: str) -> "Code": ...


class Code(enum.IntEnum, metaclass=_CodeMeta):
    """Base of the code families; a member is the SDK's int."""

    @property
    def constant(self) -> str:
        """The binding's name of this code, e.g. ``IPC_EC_TIMEOUT``."""
        return _PREFIXES[type(self)] + self.name


_PREFIXES = {}  # type: Dict[type, str]

# (family, prefix of its constants). A constant belongs to the family with the
# longest prefix it starts with, so QZPLAYER_PLAY_QUALITY_VGA is a quality and
# not a play result; a name ending in _NUM is a count, not a code.
_FAMILIES = [
    ("ErrorCode", "IPC_EC_", "Result codes of requests and calls."),
    ("PlayResult", "QZPLAYER_PLAY_", "Why a stream stopped, or was refused."),
    ("Quality", "QZPLAYER_PLAY_QUALITY_", "Video qualities: VGA (sub stream) and HD (main stream)."),
    ("RecordResult", "QZPLAYER_RECORD_", "How a recording ended."),
    ("SnapshotResult", "QZPLAYER_SNAPSHOT_", "Outcome of a snapshot."),
    ("PlaybackEvent", "QZPLAYER_PLAYBACK_EVENT_", "Kinds of recordings to play back."),
    ("DeviceType", "IPC_DEV_TYPE_", "What a device is: an IP camera or a recorder."),
    ("ListType", "IPC_DEV_LIST_TYPE_", "The SDK's device lists, for capability tests."),
]


def _build_families() -> Dict[str, Type[Code]]:
    members = {name: [] for name, _, _ in _FAMILIES}  # type: Dict[str, List[Tuple[str, int]]]
    by_length = sorted(_FAMILIES, key=lambda family: -len(family[1]))
    for constant, value in vars(_Q).items():
        if not isinstance(value, int) or constant.endswith("_NUM"):
            continue
        for name, prefix, _ in by_length:
            if constant.startswith(prefix):
                members[name].append((constant[len(prefix):], value))
                break
    families = {}
    for name, prefix, doc in _FAMILIES:
        family = cast(Type[Code], Code(name, members[name], module=_PUBLIC, qualname=name))  # type: ignore
        family.__doc__ = doc
        _PREFIXES[family] = prefix
        families[name] = family
    return families


_families = _build_families()
ErrorCode = _families["ErrorCode"]
PlayResult = _families["PlayResult"]
Quality = _families["Quality"]
RecordResult = _families["RecordResult"]
SnapshotResult = _families["SnapshotResult"]
PlaybackEvent = _families["PlaybackEvent"]
DeviceType = _families["DeviceType"]
ListType = _families["ListType"]


def _member(family: Type[Code], code: int) -> Union[Code, int]:
    """The family's member for `code`, or `code` itself when it has none."""
    try:
        return family(code)
    except ValueError:
        return code


class SDKError(Exception):
    """A refused call or a failed answer of the SDK.

    ``code`` is the SDK's code (a member of ``family`` when the family has it),
    ``name`` the constant's name (``IPC_EC_TIMEOUT``; None for a code no
    constant names), ``what`` the operation that failed, and ``hint`` what
    to do about it where the layer knows (``"log in first"``; else None),
    which the message ends with."""

    def __init__(self, what: str, code: int, family: Type[Code] = ErrorCode, hint: Optional[str] = None) -> None:
        self.what = what
        self.family = family
        self.hint = hint
        self.code = _member(family, code)  # type: Union[Code, int]
        self.name = self.code.constant if isinstance(self.code, Code) else None  # type: Optional[str]
        super().__init__(self._describe(int(code)))

    def _describe(self, code: int) -> str:
        text = "%s failed: %s (%d)" % (self.what, self.name or "unknown code", code)
        return text if self.hint is None else "%s; %s" % (text, self.hint)

    def __reduce__(self) -> Tuple[Any, ...]:
        return (type(self), (self.what, int(self.code), self.family, self.hint))


class ClosedError(SDKError, RuntimeError):
    """A call on a session, device or player that is closed; ``closed`` says
    which (e.g. ``device 192.0.2.10:80``). Its code is ``IPC_EC_DEV_NOT_FOUND``,
    the SDK's answer for a deleted handle."""

    def __init__(self, what: str, closed: str) -> None:
        self.closed = closed
        super().__init__(what, ErrorCode.DEV_NOT_FOUND)

    def _describe(self, code: int) -> str:
        return "%s failed: %s is closed (%s)" % (self.what, self.closed, self.name)

    def __reduce__(self) -> Tuple[Any, ...]:
        return (type(self), (self.what, self.closed))


class SDKTimeoutError(SDKError, concurrent.futures.TimeoutError):
    """No answer in time: a request whose timeout passed (its late answer is
    dropped), or a wait of the layer that did not end. Both an
    :class:`SDKError` with the code ``IPC_EC_TIMEOUT`` and a
    :class:`concurrent.futures.TimeoutError`."""

    def __init__(self, what: str) -> None:
        super().__init__(what, ErrorCode.TIMEOUT)

    def _describe(self, code: int) -> str:
        return "%s failed: no answer in time (%s)" % (self.what, self.name)

    def __reduce__(self) -> Tuple[Any, ...]:
        return (type(self), (self.what,))


def _canceled(what: str) -> SDKError:
    return SDKError(what, ErrorCode.CANCELED)


def _check(what: str, result: int, family: Type[Code] = ErrorCode, hint: Optional[str] = None) -> int:
    """`result` when the SDK accepted the call; SDKError otherwise."""
    if result < 0:
        raise SDKError(what, result, family, hint)
    return result


def _name(family: Type[Code], code: int) -> str:
    member = _member(family, code)
    return member.name if isinstance(member, Code) else str(code)
