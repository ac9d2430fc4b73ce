# Type stub of the binding module orvane.sdk.QZOpenNative (a native module).
# Handles and addresses are ints; None stands for a NULL pointer, in both
# directions. Text parameters take str (encoded as UTF-8 for the SDK).

import os as os
from ctypes import *
from typing import Any as Any, Callable as Callable, Dict, Optional

from typing_extensions import final

__DLL_DIR__: str
"""Folder the SDK library is loaded from: the `dll` folder beside the package folder `sdk`."""
__DLL_PATH__: str
"""Full path of the SDK library file in __DLL_DIR__."""
__test__: Dict[str, Any]

class SDKIPCReqResponse(Structure):
    """Answer to an asynchronous request (C IPC_REQ_RESPONSE, 12 bytes): request ID, IPC_EC_* code, value."""

    mReqID: int
    """The ID the request function returned."""
    mError: int
    """An IPC_EC_* code; IPC_EC_OK (0) for success."""
    mRval: int
    """The request's value (video port, client ID, motor status bits), else 0."""
    def __init__(self) -> None:
        """A record with mReqID 0, mError 1, mRval 0; takes no arguments."""

SDKReqCallback = Callable[[Optional[int], SDKIPCReqResponse, int, Optional[int]], None]
"""Request callback: receives (device handle or None, the answer, request type, pContext or None)."""
SDKPlayerPlayStartCallback = Callable[[int], None]
"""Receives (player handle) when a stream starts playing."""
SDKPlayerPlayStopCallback = Callable[[int, int], None]
"""Receives (player handle, QZPLAYER_PLAY_* code) when a stream ends or is refused."""
SDKPlayerPlayPausedCallback = Callable[[int], None]
"""Receives (player handle) when a playback pauses."""
SDKPlayerPlayTimeCallback = Callable[[int, int], None]
"""Receives (player handle, stream time in seconds since 1970 UTC)."""
SDKPlayerSnapshotCallback = Callable[[int, int, Optional[bytes]], None]
"""Receives (player handle, QZPLAYER_SNAPSHOT_* code, file path as UTF-8 bytes or None)."""
SDKPlayerRecordStartCallback = Callable[[int], None]
"""Receives (player handle) once the recording file is made."""
SDKPlayerRecordStopCallback = Callable[[int, int, Optional[bytes]], None]
"""Receives (player handle, QZPLAYER_RECORD_* code, file path as UTF-8 bytes or None)."""
SDKPlayerRecordDurationCallback = Callable[[int, int], None]
"""Receives (player handle, recorded seconds so far)."""
SDKPlayerChangeQualityCallback = Callable[[int, int], None]
"""Receives (player handle, the new QZPLAYER_PLAY_QUALITY_* value)."""
SDKPlayerReceiveDataCallback = Callable[[int, int, int], None]
"""Receives (player handle, address of the data, its length in bytes); the data is valid during the call."""

@final
class _SDKReqCallback:
    """C prototype of the request callback: makes a C function pointer from an SDKReqCallback callable."""

    def __init__(self, callable: SDKReqCallback) -> None: ...
    def __call__(self, pDevice: Optional[int], response: SDKIPCReqResponse, reqType: int, pContext: Optional[int]) -> None: ...

@final
class _SDKPlayerPlayStartCallback:
    """C prototype of the one-argument player events (play start, paused, record start)."""

    def __init__(self, callable: Callable[[int], None]) -> None: ...
    def __call__(self, pPlayer: Optional[int]) -> None: ...

@final
class _SDKPlayerPlayStopCallback:
    """C prototype of the player events with one int (play stop, play time, record duration, quality)."""

    def __init__(self, callable: Callable[[int, int], None]) -> None: ...
    def __call__(self, pPlayer: Optional[int], value: int) -> None: ...

@final
class _SDKPlayerSnapshotCallback:
    """C prototype of the player events with a code and a path (snapshot, record stop)."""

    def __init__(self, callable: Callable[[int, int, Optional[bytes]], None]) -> None: ...
    def __call__(self, pPlayer: Optional[int], iErrorCode: int, pcFilePath: Optional[bytes]) -> None: ...

@final
class _SDKPlayerReceiveDataCallback:
    """C prototype of the data event: player, data address, length."""

    def __init__(self, callable: Callable[[int, int, int], None]) -> None: ...
    def __call__(self, pPlayer: Optional[int], pucData: Optional[int], iDataLength: int) -> None: ...

# Prototypes with the same C argument list are one and the same type.
_SDKPlayerPlayPausedCallback = _SDKPlayerPlayStartCallback
_SDKPlayerRecordStartCallback = _SDKPlayerPlayStartCallback
_SDKPlayerPlayTimeCallback = _SDKPlayerPlayStopCallback
_SDKPlayerRecordDurationCallback = _SDKPlayerPlayStopCallback
_SDKPlayerChangeQualityCallback = _SDKPlayerPlayStopCallback
_SDKPlayerRecordStopCallback = _SDKPlayerSnapshotCallback

class _SDKPlayerCallbackContext(Structure):
    """C record PLAYER_CALLBACK_CONTEXT: the ten player callbacks as C function pointers (80 bytes)."""

    PlayStartCallback: _SDKPlayerPlayStartCallback
    PlayStopCallback: _SDKPlayerPlayStopCallback
    PlayPausedCallback: _SDKPlayerPlayPausedCallback
    PlayTimeCallback: _SDKPlayerPlayTimeCallback
    SnapshotCallback: _SDKPlayerSnapshotCallback
    RecordStartCallback: _SDKPlayerRecordStartCallback
    RecordStopCallback: _SDKPlayerRecordStopCallback
    RecordDurationCallback: _SDKPlayerRecordDurationCallback
    ChangeQualityCallback: _SDKPlayerChangeQualityCallback
    ReceiveDataCallback: _SDKPlayerReceiveDataCallback

class SDKPlayerCallbackContext:
    """The ten callables of a player's events, read once by SDKCreatePlayer; each starts as a do-nothing default."""

    PlayStartCallback: SDKPlayerPlayStartCallback
    """Stream started: (player)."""
    PlayStopCallback: SDKPlayerPlayStopCallback
    """Stream ended or refused: (player, QZPLAYER_PLAY_* code)."""
    PlayPausedCallback: SDKPlayerPlayPausedCallback
    """Playback paused: (player)."""
    PlayTimeCallback: SDKPlayerPlayTimeCallback
    """Stream time: (player, seconds since 1970 UTC)."""
    SnapshotCallback: SDKPlayerSnapshotCallback
    """Snapshot written or failed: (player, QZPLAYER_SNAPSHOT_* code, path bytes)."""
    RecordStartCallback: SDKPlayerRecordStartCallback
    """Recording file made: (player)."""
    RecordStopCallback: SDKPlayerRecordStopCallback
    """Recording ended: (player, QZPLAYER_RECORD_* code, path bytes)."""
    RecordDurationCallback: SDKPlayerRecordDurationCallback
    """Recording reached a new whole second: (player, seconds)."""
    ChangeQualityCallback: SDKPlayerChangeQualityCallback
    """Quality switched: (player, QZPLAYER_PLAY_QUALITY_* value)."""
    ReceiveDataCallback: SDKPlayerReceiveDataCallback
    """A frame: (player, address, length); read it with ctypes.string_at(address, length) during the call."""
    def __init__(self) -> None:
        """A context whose ten callables do nothing."""
    @staticmethod
    def _SDKPlayerCallbackContext__PlayStartCallback(playHandler: int) -> None:
        """Default: ignores the event."""
    @staticmethod
    def _SDKPlayerCallbackContext__PlayStopCallback(pPlayer: int, iErrorCode: int) -> None:
        """Default: ignores the event."""
    @staticmethod
    def _SDKPlayerCallbackContext__PlayPausedCallback(playHandler: int) -> None:
        """Default: ignores the event."""
    @staticmethod
    def _SDKPlayerCallbackContext__PlayTimeCallback(playHandler: int, lPlayTime: int) -> None:
        """Default: ignores the event."""
    @staticmethod
    def _SDKPlayerCallbackContext__SnapshotCallback(playHandler: int, iErrorCode: int, pcFilePath: Any) -> None:
        """Default: ignores the event."""
    @staticmethod
    def _SDKPlayerCallbackContext__RecordStartCallback(playHandler: int) -> None:
        """Default: ignores the event."""
    @staticmethod
    def _SDKPlayerCallbackContext__RecordStopCallback(playHandler: int, iErrorCode: int, pcFilePath: Any) -> None:
        """Default: ignores the event."""
    @staticmethod
    def _SDKPlayerCallbackContext__RecordDurationCallback(playHandler: int, llRecordTime: int) -> None:
        """Default: ignores the event."""
    @staticmethod
    def _SDKPlayerCallbackContext__ChangeQualityCallback(playHandler: int, iQuality: int) -> None:
        """Default: ignores the event."""
    @staticmethod
    def _SDKPlayerCallbackContext__ReceiveDataCallback(playHandler: int, pucData: Any, iDataLength: int) -> None:
        """Default: ignores the event."""

class QZOpenNative:
    """The SDK's codes and one static method per SDK function; results come back unchanged, failures as values."""

    # Request and answer codes (mError, and negative immediate results).
    IPC_EC_OK: int
    """0: success."""
    IPC_EC_GENERAL: int
    """-1: general failure (for example: app context not started, device not initialised)."""
    IPC_EC_TIMEOUT: int
    """-2: no answer in time (no device at the address and port)."""
    IPC_EC_NET_ERROR: int
    """-3: network failure; the device is offline."""
    IPC_EC_NOT_IMPLEMENTED: int
    """-4: the function is not implemented."""
    IPC_EC_NOT_SUPPORTED: int
    """-5: the device or channel does not support the request."""
    IPC_EC_DEV_NOT_FOUND: int
    """-6: unknown, NULL or deleted device or player handle."""
    IPC_EC_PERMISSION: int
    """-7: wrong user name or password."""
    IPC_EC_REJECTED: int
    """-8: refused in the current state (no log-in session, nothing playing)."""
    IPC_EC_CANCELED: int
    """-9: cancelled: the device was deleted or the app context stopped first."""
    IPC_EC_RVAL: int
    """-10: an argument out of range (channel, quality, seek time)."""
    IPC_EC_AGAIN: int
    """-11: busy; try again."""
    IPC_EC_EXIT: int
    """-12: the SDK is shutting down."""
    IPC_EC_CERTIFICATE_INVALID: int
    """-13: the device's certificate is not valid."""
    IPC_EC_INSUFFICIENT_SPACE: int
    """-14: not enough storage space."""

    # Video quality (iQuality of preview and SDKPlayerChangeQuality).
    QZPLAYER_PLAY_SUPPORT_QUALITY_NUM: int
    """2: the number of real qualities (VGA and HD)."""
    QZPLAYER_PLAY_QUALITY_NONE: int
    """-1: no quality."""
    QZPLAYER_PLAY_QUALITY_VGA: int
    """0: the sub stream, VGA."""
    QZPLAYER_PLAY_QUALITY_HD: int
    """1: the main stream, HD."""

    # Player results (PlayStopCallback codes).
    QZPLAYER_PLAY_OK: int
    """0: stopped on request."""
    QZPLAYER_PLAY_FINISHED: int
    """1: a playback reached the end of its range."""
    QZPLAYER_PLAY_TIME_OUT: int
    """2: timed out."""
    QZPLAYER_PLAY_AUTH_FAILED: int
    """3: not logged in, or the client ID is wrong."""
    QZPLAYER_PLAY_UNSUPPORT_FORMAT: int
    """4: unsupported format."""
    QZPLAYER_PLAY_TOO_MANY_REQUESTS: int
    """5: too many requests."""
    QZPLAYER_PLAY_SERVICE_UNAVAILABLE: int
    """6: service unavailable."""
    QZPLAYER_PLAY_TOO_MANY_CLIENT: int
    """7: too many clients."""
    QZPLAYER_PLAY_INSUFFICIENT_BANDWIDTH: int
    """8: not enough bandwidth."""
    QZPLAYER_PLAY_STORAGE_ERRORS: int
    """9: storage error on the device."""
    QZPLAYER_PLAY_RANGE_EXCEEDED: int
    """10: range exceeded."""
    QZPLAYER_PLAY_SEARCHVIDEO_STORAGEERROR: int
    """11: storage error while searching recordings."""
    QZPLAYER_PLAY_DEVICE_OFFLINE: int
    """12: the device is offline."""
    QZPLAYER_PLAY_DEVICE_UNBIND: int
    """13: the device is unbound."""
    QZPLAYER_PLAY_NO_INTERNET_CONNECTION: int
    """14: no internet connection."""
    QZPLAYER_PLAY_OVER_TIME_LIMIT: int
    """15: over the time limit."""
    QZPLAYER_PLAY_SYSLOCKED: int
    """16: the system is locked."""
    QZPLAYER_PLAY_INVALID_CHANNEL: int
    """17: not a video channel of the device."""
    QZPLAYER_PLAY_UNSUPPORT_VIDEO_CODEC_TYPE: int
    """18: unsupported video codec."""
    QZPLAYER_PLAY_PARAMETER_ERROR: int
    """19: a wrong argument (quality, event type, time range)."""
    QZPLAYER_PLAY_FREQUENT_REQUEST: int
    """20: requests too frequent."""
    QZPLAYER_PLAY_SERVER_INTERNAL_ERROR: int
    """21: internal server error."""
    QZPLAYER_PLAY_SERVER_PERMISSION_DENIED: int
    """22: the server denied permission."""
    QZPLAYER_PLAY_REQUEST_TIMEOUT: int
    """23: the request timed out."""
    QZPLAYER_PLAY_DEVICE_PERMISSION_DENIED: int
    """24: the device denied permission."""
    QZPLAYER_PLAY_TOKEN_EXPIRED: int
    """25: the token expired."""
    QZPLAYER_PLAY_DEVICE_ID_NOT_EXIST: int
    """26: the device no longer exists (its context was deleted)."""
    QZPLAYER_PLAY_SHARE_EXPIRED: int
    """27: the share expired."""
    QZPLAYER_PLAY_DEIVCE_EXCEPTION: int
    """28: device exception (the name is spelt DEIVCE)."""
    QZPLAYER_PLAY_SESSION_UNAVAILABLE: int
    """29: session unavailable."""
    QZPLAYER_PLAY_ERROR: int
    """30: other player error."""

    # Display modes (published only).
    QZPLAYER_DISPLAY_MODE_ORIGIN: int
    """0: the picture as it is."""
    QZPLAYER_DISPLAY_MODE_FISHEYE_360D: int
    """1: fisheye, 360 degrees."""
    QZPLAYER_DISPLAY_MODE_FISHEYE_180D: int
    """2: fisheye, 180 degrees."""
    QZPLAYER_DISPLAY_MODE_FISHEYE_CYLINDER: int
    """3: fisheye, cylinder."""
    QZPLAYER_DISPLAY_MODE_FISHEYE_LONGITUDE: int
    """4: fisheye, longitude."""
    QZPLAYER_DISPLAY_MODE_FISHEYE_CALIB: int
    """5: fisheye, calibration."""
    QZPLAYER_DISPLAY_MODE_FISHEYE_WIN_PLANE_TOP_QUAD: int
    """6: fisheye, top mount, four planes."""
    QZPLAYER_DISPLAY_MODE_FISHEYE_WIN_PLANE_TOP: int
    """7: fisheye, top mount, plane."""
    QZPLAYER_DISPLAY_MODE_FISHEYE_WIN_PLANE_WALL: int
    """8: fisheye, wall mount, plane."""

    # Mouse events and buttons on the display (published only).
    QZPLAYER_DISPLAY_MOUSEEVENT_PRESS: int
    """0: button pressed."""
    QZPLAYER_DISPLAY_MOUSEEVENT_MOVE: int
    """1: mouse moved."""
    QZPLAYER_DISPLAY_MOUSEEVENT_RELEASE: int
    """2: button released."""
    QZPLAYER_DISPLAY_MOUSEEVENT_CLICK: int
    """3: click."""
    QZPLAYER_DISPLAY_MOUSEEVENT_DOUBLE_CLICK: int
    """4: double click."""
    QZPLAYER_DISPLAY_MOUSEEVENT_WHEEL: int
    """5: wheel turned."""
    QZPLAYER_DISPLAY_MOUSE_LEFTBUTTON: int
    """1: left button (a bit of a mask)."""
    QZPLAYER_DISPLAY_MOUSE_RIGHTBUTTON: int
    """2: right button (a bit of a mask)."""
    QZPLAYER_DISPLAY_MOUSE_MIDDLEBUTTON: int
    """4: middle button (a bit of a mask)."""

    # Recording results (RecordStopCallback codes).
    QZPLAYER_RECORD_OK: int
    """0: recording ended on request, file complete."""
    QZPLAYER_RECORD_TOO_SHORT: int
    """1: shorter than a second; no file kept."""
    QZPLAYER_RECORD_FULL_DISK: int
    """2: no room to start; no file."""
    QZPLAYER_RECORD_END_WITH_FULL_DISK: int
    """3: ended by a full disk or the size limit; the file holds what was recorded."""
    QZPLAYER_RECORD_UNSUPPORT_FORMAT: int
    """4: unsupported format."""
    QZPLAYER_RECORD_IO_ERROR: int
    """5: the file could not be made or written."""
    QZPLAYER_RECORD_ERROR: int
    """6: other recording error."""

    # Playback event types (iEventType of SDKPlayerStartPlayback).
    QZPLAYER_PLAYBACK_EVENT_TIMING: int
    """1: scheduled (continuous) recording."""
    QZPLAYER_PLAYBACK_EVENT_MOTION: int
    """2: motion-detection recording."""

    # Snapshot results (SnapshotCallback codes).
    QZPLAYER_SNAPSHOT_OK: int
    """0: snapshot written."""
    QZPLAYER_SNAPSHOT_FAIL: int
    """-1: snapshot failed; no file."""

    # Talk modes (published only).
    QZPLAYER_TALK_HALF_DUPLEX: int
    """0: half duplex."""
    QZPLAYER_TALK_FULL_DUPLEX: int
    """1: full duplex."""

    # Media event types (published only).
    IPC_DEF_MEDIA_EVENT_TIME: int
    """1: timed recording."""
    IPC_DEF_MEDIA_EVENT_MOTION: int
    """2: motion recording."""

    # Download states (published only).
    IPC_DOWNLOAD_STATUS_INITED: int
    """0: initialised."""
    IPC_DOWNLOAD_STATUS_QUEUED: int
    """1: queued."""
    IPC_DOWNLOAD_STATUS_RUNNING: int
    """2: running."""
    IPC_DOWNLOAD_STATUS_STOPPING: int
    """3: stopping."""
    IPC_DOWNLOAD_STATUS_STOPPED: int
    """4: stopped."""
    IPC_DOWNLOAD_STATUS_COMPLETED: int
    """5: completed."""
    IPC_DOWNLOAD_STATUS_FAILED: int
    """6: failed."""
    IPC_DOWNLOAD_STATUS_REMOVED: int
    """7: removed."""

    # Device types (result of SDKDevGetType).
    IPC_DEV_TYPE_NONE: int
    """-1: not known (before a connection)."""
    IPC_DEV_TYPE_IPC: int
    """0: a network camera."""
    IPC_DEV_TYPE_NVR: int
    """1: a network video recorder."""

    # Device list types (iListType of the capability tests).
    IPC_DEV_LIST_TYPE_INVALID: int
    """-1: no list."""
    IPC_DEV_LIST_TYPE_REMOTE: int
    """0: the remote list."""
    IPC_DEV_LIST_TYPE_LOCAL: int
    """1: the local list, the SDK's default."""
    IPC_DEV_LIST_TYPE_DIRECT: int
    """2: directly connected devices."""
    IPC_DEV_LIST_TYPE_ONBOARD: int
    """3: onboard devices."""
    IPC_DEV_LIST_TYPE_ALL: int
    """4: all lists."""

    _QZOpenNative__lib: CDLL
    _QZOpenNative__SDKAppReqStartCallback: Optional[_SDKReqCallback]
    _QZOpenNative__SDKAppReqStopCallback: Optional[_SDKReqCallback]
    _QZOpenNative__SDKReqLoginCallback: Optional[_SDKReqCallback]
    _QZOpenNative__SDKReqConnectDevCallback: Optional[_SDKReqCallback]
    _QZOpenNative__SDKReqGetVideoPortCallback: Optional[_SDKReqCallback]
    _QZOpenNative__SDKReqMotorStatusCallback: Optional[_SDKReqCallback]
    _QZOpenNative__SDKReqMotorMoveByCallback: Optional[_SDKReqCallback]
    _QZOpenNative__SDKReqMotorMoveToCallback: Optional[_SDKReqCallback]
    _QZOpenNative__SDKReqMotorMoveStepCallback: Optional[_SDKReqCallback]
    _QZOpenNative__SDKReqMotorMoveStopCallback: Optional[_SDKReqCallback]
    _QZOpenNative__SDKReqMotorMoveZoomCallback: Optional[_SDKReqCallback]
    _QZOpenNative__SDKReqMotorMoveZoomToCallback: Optional[_SDKReqCallback]
    _QZOpenNative__SDKReqGetClientIDCallback: Optional[_SDKReqCallback]
    _QZOpenNative__SDKPlayerCallbackContextCallbackDic: Dict[int, _SDKPlayerCallbackContext]

    # App context and devices.
    @staticmethod
    def SDKAppReqStart(pCallback: Optional[SDKReqCallback] = None, pContext: Optional[int] = 0, bSync: int = 1) -> int:
        """Starts the SDK's app context (synchronously by default); request ID (>= 0) or a negative IPC_EC_* code."""
    @staticmethod
    def SDKAppReqStop(pCallback: Optional[SDKReqCallback] = None, pContext: Optional[int] = 0, bSync: int = 0) -> int:
        """Stops the app context (asynchronously by default); request ID (>= 0) or a negative IPC_EC_* code."""
    @staticmethod
    def SDKCreateDevice() -> Optional[int]:
        """Makes a device context; its handle, or None when the SDK returns NULL."""
    @staticmethod
    def SDKDeleteDevice(pDevHandle: Optional[int]) -> None:
        """Deletes a device context (one positional argument); the SDK's result is dropped."""
    @staticmethod
    def SDKInitDevice(pDevHandle: Optional[int], pcAddress: str, iHttpPort: int) -> int:
        """Binds a device context to an IP address (exact str) and HTTP port; >= 0 for success."""

    # Device requests: the answer comes later through pCallback.
    @staticmethod
    def SDKReqLogin(pDevHandle: Optional[int], pCallback: Optional[SDKReqCallback], pContext: Optional[int], pcUser: str, pcPwd: str) -> int:
        """Logs in with a user name and password (exact str); request ID (>= 0) or a negative code."""
    @staticmethod
    def SDKReqConnectDev(pDevHandle: Optional[int], pCallback: Optional[SDKReqCallback], pContext: Optional[int]) -> int:
        """Fetches the device's attributes and capabilities; request ID (>= 0) or a negative code."""
    @staticmethod
    def SDKReqGetVideoPort(pDevHandle: Optional[int], pCallback: Optional[SDKReqCallback], pContext: Optional[int]) -> int:
        """Asks for the video port (answered in mRval); request ID (>= 0) or a negative code."""

    # Motor requests: iChannelID -1 is the camera itself, 0 or more a recorder's channel.
    @staticmethod
    def SDKReqMotorStatus(pDevHandle: Optional[int], pCallback: Optional[SDKReqCallback], pContext: Optional[int], iChannelID: int = -1) -> int:
        """Asks which motors move (bits in mRval); request ID (>= 0) or a negative code."""
    @staticmethod
    def SDKReqMotorMoveBy(pDevHandle: Optional[int], pCallback: Optional[SDKReqCallback], pContext: Optional[int], iXCoord: int, iYCoord: int, iChannelID: int = -1) -> int:
        """Pans and tilts by the given degrees; request ID (>= 0) or a negative code."""
    @staticmethod
    def SDKReqMotorMoveTo(pDevHandle: Optional[int], pCallback: Optional[SDKReqCallback], pContext: Optional[int], iXCoord: int, iYCoord: int, iChannelID: int = -1) -> int:
        """Pans and tilts to the given degrees; request ID (>= 0) or a negative code."""
    @staticmethod
    def SDKReqMotorMoveStep(pDevHandle: Optional[int], pCallback: Optional[SDKReqCallback], pContext: Optional[int], iDirection: int, iChannelID: int = -1) -> int:
        """Steps the motors in a direction of 0-359 degrees; request ID (>= 0) or a negative code."""
    @staticmethod
    def SDKReqMotorMoveStop(pDevHandle: Optional[int], pCallback: Optional[SDKReqCallback], pContext: Optional[int], iChannelID: int = -1) -> int:
        """Stops the motors; request ID (>= 0) or a negative code."""
    @staticmethod
    def SDKReqMotorMoveZoom(pDevHandle: Optional[int], pCallback: Optional[SDKReqCallback], pContext: Optional[int], iDirection: int, iChannelID: int = -1) -> int:
        """Zooms in (1) or out (-1) until the end or a stop; request ID (>= 0) or a negative code."""
    @staticmethod
    def SDKReqMotorMoveZoomTo(pDevHandle: Optional[int], pCallback: Optional[SDKReqCallback], pContext: Optional[int], fMultiple: int, iChannelID: int = -1) -> int:
        """Zooms to a share of the range, a whole number 0 or 1 (a float is refused); request ID or a negative code."""
    @staticmethod
    def SDKReqGetClientID(pDevHandle: Optional[int], pCallback: Optional[SDKReqCallback], pContext: Optional[int]) -> int:
        """Asks for the client ID that playback takes (answered in mRval); request ID (>= 0) or a negative code."""

    # Device queries, answered at once.
    @staticmethod
    def SDKDevGetVideoPort(pDevHandle: Optional[int]) -> int:
        """The device's video port (one positional argument)."""
    @staticmethod
    def SDKDevGetType(pDevHandle: Optional[int]) -> int:
        """The device type, an IPC_DEV_TYPE_* value (one positional argument)."""
    @staticmethod
    def SDKDevGetAlias(pDevHandle: Optional[int]) -> Optional[int]:
        """Address of the alias text (read with ctypes.string_at), or None; one positional argument."""
    @staticmethod
    def SDKDevGetModel(pDevHandle: Optional[int]) -> Optional[int]:
        """Address of the model text (read with ctypes.string_at), or None; one positional argument."""
    @staticmethod
    def SDKDevGetSoftwareVersion(pDevHandle: Optional[int]) -> Optional[int]:
        """Address of the software version text (read with ctypes.string_at), or None; one positional argument."""
    @staticmethod
    def SDKDevGetHardwareVersion(pDevHandle: Optional[int]) -> Optional[int]:
        """Address of the hardware version text (read with ctypes.string_at), or None; one positional argument."""
    @staticmethod
    def SDKDevIsSupportMotor(pDevHandle: Optional[int], iListType: int = 1, iChannel: int = -1) -> int:
        """Non-zero if the device (or channel) has pan-tilt motors."""
    @staticmethod
    def SDKDevIsSupportPTZ(pDevHandle: Optional[int], iListType: int = 1, iChannel: int = -1) -> int:
        """Non-zero if the device (or channel) supports PTZ (zoom)."""
    @staticmethod
    def SDKDevIsSupportCalibrate(pDevHandle: Optional[int], iListType: int = 1, iChannel: int = -1) -> int:
        """Non-zero if the device (or channel) supports manual calibration."""
    @staticmethod
    def SDKDevIsSupportLensMask(pDevHandle: Optional[int], iListType: int = 1, iChannel: int = -1) -> int:
        """Non-zero if the device (or channel) supports lens masking."""
    @staticmethod
    def SDKDevIsSupportManualAlarm(pDevHandle: Optional[int], iListType: int = 1, iChannel: int = -1) -> int:
        """Non-zero if the device (or channel) supports a manual alarm."""

    # Player: events arrive through the SDKPlayerCallbackContext given at creation.
    @staticmethod
    def SDKCreatePlayer(ctx: Optional[SDKPlayerCallbackContext]) -> Optional[int]:
        """Makes a player with the context's ten callables (one positional argument); its handle, or None."""
    @staticmethod
    def SDKDeletePlayer(pPlayerHandle: Optional[int]) -> None:
        """Deletes a player and releases its callbacks (one positional argument)."""
    @staticmethod
    def SDKPlayerStartPreview(pPlayerHandle: Optional[int], pDevHandle: Optional[int], iChannel: int, iQuality: int, hWnd: Optional[int]) -> int:
        """Starts live video of a channel in a QZPLAYER_PLAY_QUALITY_* quality into a window; 0 or a negative code."""
    @staticmethod
    def SDKPlayerStopPreview(pPlayerHandle: Optional[int]) -> int:
        """Stops the live video (one positional argument); 0 or a negative code."""
    @staticmethod
    def SDKPlayerStartPlayback(pPlayerHandle: Optional[int], pDevHandle: Optional[int], iClientID: int, iChannel: int, iEventType: int, llStartTime: int, llEndTime: int, hWnd: Optional[int]) -> int:
        """Plays back recordings between two UTC times (32-bit seconds); 0 or a negative code."""
    @staticmethod
    def SDKPlayerStopPlayback(pPlayerHandle: Optional[int]) -> int:
        """Stops the playback (one positional argument); 0 or a negative code."""
    @staticmethod
    def SDKPlayerPause(pPlayerHandle: Optional[int]) -> int:
        """Pauses the playback (one positional argument); 0 or a negative code."""
    @staticmethod
    def SDKPlayerResume(pPlayerHandle: Optional[int]) -> int:
        """Resumes a paused playback (one positional argument); 0 or a negative code."""
    @staticmethod
    def SDKPlayerSeek(pPlayerHandle: Optional[int], lSeekTime: int) -> int:
        """Moves the playback to a UTC time (64-bit seconds); 0 or a negative code."""
    @staticmethod
    def SDKPlayerSnapshot(pPlayerHandle: Optional[int], pcFilePath: str) -> int:
        """Saves the current picture as a JPEG file at the path (exact str); 0 or a negative code."""
    @staticmethod
    def SDKPlayerStartRecord(pPlayerHandle: Optional[int], pcFilePath: str) -> int:
        """Starts recording the video to a file at the path (exact str); 0 or a negative code."""
    @staticmethod
    def SDKPlayerStopRecord(pPlayerHandle: Optional[int]) -> int:
        """Stops the recording (one positional argument); 0 or a negative code."""
    @staticmethod
    def SDKPlayerChangeQuality(pPlayerHandle: Optional[int], iQuality: int = 1) -> int:
        """Switches the stream to a QZPLAYER_PLAY_QUALITY_* quality (default HD); 0 or a negative code."""
    @staticmethod
    def SDKPlayerResize(pPlayerHandle: Optional[int]) -> int:
        """Makes the player fit its picture to its window (one positional argument); 0 or a negative code."""
