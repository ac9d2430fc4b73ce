/*
 * QZOpenSDK_C.h - C interface of the camera SDK library `QZOpenSDK_C`.
 *
 * This is the project's own declaration of the 41 functions that the Python
 * binding calls, written from what the binding expects of the library. The
 * simulated SDK in this folder implements it; a build against the maker's
 * library only needs the same exports with the same C default calling
 * convention.
 *
 * Conventions
 * - Handles (device, player, window) are opaque pointers. A handle that the
 *   library did not make, or that was already deleted, is refused with a
 *   negative result; it is never dereferenced.
 * - Text is passed as NUL-terminated UTF-8. The library copies what it keeps.
 * - The thirteen request functions (SDKAppReq*, SDKReq*) return a negative
 *   IPC_EC_* code when the request cannot start and no answer follows;
 *   otherwise they return the request identifier (1 or more) and the answer
 *   arrives later, exactly once, through the request callback. Records travel
 *   by value.
 *
 * Simulated SDK
 * - Handles are opaque values from a counter, never addresses, and never
 *   issued twice in a process: a deleted handle stays refused for good. A
 *   device handle is no player handle and the other way round. A handle that
 *   names no live object is refused with IPC_EC_DEV_NOT_FOUND (pointer
 *   results: NULL).
 * - A request that cannot start returns, checked in this order:
 *   IPC_EC_GENERAL when the app context is not started; IPC_EC_DEV_NOT_FOUND
 *   for a NULL, unknown or deleted device handle; IPC_EC_GENERAL for a device
 *   not initialised by SDKInitDevice.
 * - Answers come from the library's worker threads, never before the request
 *   function has returned, by default 20 ms after the request (QZSim.h sets
 *   the latency). A device's answers come one at a time, in the order of
 *   their due times (at one latency, the order of its requests).
 * - Every accepted request is answered exactly once. A request still pending
 *   when its device is deleted, or when the app context stops, is answered
 *   with IPC_EC_CANCELED (mRval 0).
 * - No callback is called while the library holds a lock: a callback may call
 *   any function of the library, also from the thread it was called on.
 * - At process exit without SDKAppReqStop nothing more is answered.
 *
 * Request callback arguments, in order (simulated SDK):
 *   1. pDevice   - the device handle the request was made on; NULL for the
 *                  app-context requests SDKAppReqStart and SDKAppReqStop.
 *   2. response  - the IPC_REQ_RESPONSE record: mReqID is the identifier the
 *                  request function returned, mError an IPC_EC_* code, mRval
 *                  the request's value (see each function).
 *   3. reqType   - the QZSIM_REQ_* code of the request (below).
 *   4. pContext  - the pContext the caller handed to the request function,
 *                  passed back unchanged.
 */
#ifndef QZOPENSDK_C_H
#define QZOPENSDK_C_H

#include <stdint.h>

#if defined(_WIN32)
#  if defined(QZOPENSDK_BUILD)
#    define QZ_API __declspec(dllexport)
#  else
#    define QZ_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__)
#  define QZ_API __attribute__((visibility("default")))
#else
#  define QZ_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- records and callbacks --------------------------------------------- */

typedef struct IPC_REQ_RESPONSE {
    int32_t mReqID; /* request identifier */
    int32_t mError; /* IPC_EC_* code */
    int32_t mRval;  /* request-specific value */
} IPC_REQ_RESPONSE;

typedef void (*SDKReqCallback)(void *pDevice, IPC_REQ_RESPONSE response, int32_t reqType, void *pContext);

typedef void (*SDKPlayerPlayStartCallback)(void *pPlayer);
typedef void (*SDKPlayerPlayStopCallback)(void *pPlayer, int32_t iErrorCode);
typedef void (*SDKPlayerPlayPausedCallback)(void *pPlayer);
typedef void (*SDKPlayerPlayTimeCallback)(void *pPlayer, int32_t lPlayTime);
typedef void (*SDKPlayerSnapshotCallback)(void *pPlayer, int32_t iErrorCode, const char *pcFilePath);
typedef void (*SDKPlayerRecordStartCallback)(void *pPlayer);
typedef void (*SDKPlayerRecordStopCallback)(void *pPlayer, int32_t iErrorCode, const char *pcFilePath);
typedef void (*SDKPlayerRecordDurationCallback)(void *pPlayer, int32_t llRecordTime);
typedef void (*SDKPlayerChangeQualityCallback)(void *pPlayer, int32_t iQuality);
typedef void (*SDKPlayerReceiveDataCallback)(void *pPlayer, const void *pucData, int32_t iDataLength);

typedef struct PLAYER_CALLBACK_CONTEXT {
    SDKPlayerPlayStartCallback      PlayStartCallback;
    SDKPlayerPlayStopCallback       PlayStopCallback;
    SDKPlayerPlayPausedCallback     PlayPausedCallback;
    SDKPlayerPlayTimeCallback       PlayTimeCallback;
    SDKPlayerSnapshotCallback       SnapshotCallback;
    SDKPlayerRecordStartCallback    RecordStartCallback;
    SDKPlayerRecordStopCallback     RecordStopCallback;
    SDKPlayerRecordDurationCallback RecordDurationCallback;
    SDKPlayerChangeQualityCallback  ChangeQualityCallback;
    SDKPlayerReceiveDataCallback    ReceiveDataCallback;
} PLAYER_CALLBACK_CONTEXT;

/* ---- codes ---------------------------------------------------------------- */

enum {
    IPC_EC_OK = 0,
    IPC_EC_GENERAL = -1,
    IPC_EC_TIMEOUT = -2,
    IPC_EC_NET_ERROR = -3,
    IPC_EC_NOT_IMPLEMENTED = -4,
    IPC_EC_NOT_SUPPORTED = -5,
    IPC_EC_DEV_NOT_FOUND = -6,
    IPC_EC_PERMISSION = -7,
    IPC_EC_REJECTED = -8,
    IPC_EC_CANCELED = -9,
    IPC_EC_RVAL = -10,
    IPC_EC_AGAIN = -11,
    IPC_EC_EXIT = -12,
    IPC_EC_CERTIFICATE_INVALID = -13,
    IPC_EC_INSUFFICIENT_SPACE = -14
};

enum {
    QZPLAYER_PLAY_QUALITY_NONE = -1,
    QZPLAYER_PLAY_QUALITY_VGA = 0,
    QZPLAYER_PLAY_QUALITY_HD = 1,
    QZPLAYER_PLAY_SUPPORT_QUALITY_NUM = 2
};

enum {
    QZPLAYER_PLAY_OK = 0,
    QZPLAYER_PLAY_FINISHED = 1,
    QZPLAYER_PLAY_TIME_OUT = 2,
    QZPLAYER_PLAY_AUTH_FAILED = 3,
    QZPLAYER_PLAY_UNSUPPORT_FORMAT = 4,
    QZPLAYER_PLAY_TOO_MANY_REQUESTS = 5,
    QZPLAYER_PLAY_SERVICE_UNAVAILABLE = 6,
    QZPLAYER_PLAY_TOO_MANY_CLIENT = 7,
    QZPLAYER_PLAY_INSUFFICIENT_BANDWIDTH = 8,
    QZPLAYER_PLAY_STORAGE_ERRORS = 9,
    QZPLAYER_PLAY_RANGE_EXCEEDED = 10,
    QZPLAYER_PLAY_SEARCHVIDEO_STORAGEERROR = 11,
    QZPLAYER_PLAY_DEVICE_OFFLINE = 12,
    QZPLAYER_PLAY_DEVICE_UNBIND = 13,
    QZPLAYER_PLAY_NO_INTERNET_CONNECTION = 14,
    QZPLAYER_PLAY_OVER_TIME_LIMIT = 15,
    QZPLAYER_PLAY_SYSLOCKED = 16,
    QZPLAYER_PLAY_INVALID_CHANNEL = 17,
    QZPLAYER_PLAY_UNSUPPORT_VIDEO_CODEC_TYPE = 18,
    QZPLAYER_PLAY_PARAMETER_ERROR = 19,
    QZPLAYER_PLAY_FREQUENT_REQUEST = 20,
    QZPLAYER_PLAY_SERVER_INTERNAL_ERROR = 21,
    QZPLAYER_PLAY_SERVER_PERMISSION_DENIED = 22,
    QZPLAYER_PLAY_REQUEST_TIMEOUT = 23,
    QZPLAYER_PLAY_DEVICE_PERMISSION_DENIED = 24,
    QZPLAYER_PLAY_TOKEN_EXPIRED = 25,
    QZPLAYER_PLAY_DEVICE_ID_NOT_EXIST = 26,
    QZPLAYER_PLAY_SHARE_EXPIRED = 27,
    QZPLAYER_PLAY_DEIVCE_EXCEPTION = 28,
    QZPLAYER_PLAY_SESSION_UNAVAILABLE = 29,
    QZPLAYER_PLAY_ERROR = 30
};

enum {
    QZPLAYER_RECORD_OK = 0,
    QZPLAYER_RECORD_TOO_SHORT = 1,
    QZPLAYER_RECORD_FULL_DISK = 2,
    QZPLAYER_RECORD_END_WITH_FULL_DISK = 3,
    QZPLAYER_RECORD_UNSUPPORT_FORMAT = 4,
    QZPLAYER_RECORD_IO_ERROR = 5,
    QZPLAYER_RECORD_ERROR = 6
};

enum { QZPLAYER_PLAYBACK_EVENT_TIMING = 1, QZPLAYER_PLAYBACK_EVENT_MOTION = 2 };
enum { QZPLAYER_SNAPSHOT_OK = 0, QZPLAYER_SNAPSHOT_FAIL = -1 };
enum { IPC_DEV_TYPE_NONE = -1, IPC_DEV_TYPE_IPC = 0, IPC_DEV_TYPE_NVR = 1 };
enum {
    IPC_DEV_LIST_TYPE_INVALID = -1,
    IPC_DEV_LIST_TYPE_REMOTE = 0,
    IPC_DEV_LIST_TYPE_LOCAL = 1,
    IPC_DEV_LIST_TYPE_DIRECT = 2,
    IPC_DEV_LIST_TYPE_ONBOARD = 3,
    IPC_DEV_LIST_TYPE_ALL = 4
};

/* Third argument of a request callback: which request is answered. */
enum {
    QZSIM_REQ_APP_START = 1,
    QZSIM_REQ_APP_STOP = 2,
    QZSIM_REQ_LOGIN = 3,
    QZSIM_REQ_CONNECT_DEV = 4,
    QZSIM_REQ_GET_VIDEO_PORT = 5,
    QZSIM_REQ_GET_CLIENT_ID = 6,
    QZSIM_REQ_MOTOR_STATUS = 7,
    QZSIM_REQ_MOTOR_MOVE_BY = 8,
    QZSIM_REQ_MOTOR_MOVE_TO = 9,
    QZSIM_REQ_MOTOR_MOVE_STEP = 10,
    QZSIM_REQ_MOTOR_MOVE_STOP = 11,
    QZSIM_REQ_MOTOR_MOVE_ZOOM = 12,
    QZSIM_REQ_MOTOR_MOVE_ZOOM_TO = 13
};

/* ---- app context and device lifecycle --------------------------------------
 * SDKAppReqStart/SDKAppReqStop: bSync nonzero answers before the call returns;
 * otherwise the answer comes later from a thread of the library. mRval is 0.
 * SDKInitDevice returns 0 when the address text and port are acceptable,
 * a negative IPC_EC_* code otherwise.
 *
 * Simulated SDK:
 * - SDKAppReqStart starts the library's worker threads and answers IPC_EC_OK,
 *   also when the app context runs already. With bSync the answer comes on
 *   the calling thread, without waiting for the latency. A start that starts
 *   the app context first loads the fleet of simulated cameras anew (file:
 *   see QZSim.h), which ends every earlier log-in session; when the file is
 *   missing or wrong it writes one line naming the file and the problem to
 *   standard error and returns IPC_EC_GENERAL, answering nothing. A start
 *   while the app context runs keeps the fleet it has.
 * - SDKAppReqStop returns IPC_EC_GENERAL (and answers nothing) when the app
 *   context is not started. Otherwise it answers every pending request with
 *   IPC_EC_CANCELED, then itself with IPC_EC_OK, and ends the worker
 *   threads: with bSync all of that happens before it returns (on the calling
 *   thread); without, it returns at once and the workers deliver the answers
 *   and then end. Devices are kept across a stop.
 * - SDKCreateDevice returns a new, uninitialised device context; it needs no
 *   app context.
 * - SDKInitDevice: IPC_EC_DEV_NOT_FOUND for a bad handle; IPC_EC_GENERAL for
 *   an unacceptable address or port, and the device keeps its earlier
 *   binding. Acceptable addresses: an IPv4 dotted quad (four decimal octets
 *   0-255, no leading zeros), an IPv6 literal (no brackets, no zone), or a
 *   host name (dot-separated labels of 1-63 letters, digits and hyphens, no
 *   hyphen first or last, at most 253 characters, the last label not all
 *   digits); no surrounding spaces. Ports: 1-65535. The address is copied.
 *   Initialising again binds the device anew: what it had established with
 *   the camera at the old address (log-in, connection) is forgotten.
 * - SDKDeleteDevice returns 0, or IPC_EC_DEV_NOT_FOUND for a bad or already
 *   deleted handle. Its pending requests are answered with IPC_EC_CANCELED
 *   after it has returned, from a worker thread. */
QZ_API int32_t SDKAppReqStart(SDKReqCallback pCallback, void *pContext, int32_t bSync);
QZ_API int32_t SDKAppReqStop(SDKReqCallback pCallback, void *pContext, int32_t bSync);
QZ_API void   *SDKCreateDevice(void);
QZ_API int32_t SDKDeleteDevice(void *pDevHandle);
QZ_API int32_t SDKInitDevice(void *pDevHandle, const char *pcAddress, int32_t iHttpPort);

/* ---- device requests -------------------------------------------------------
 * Simulated SDK: answered by the fleet camera at the address and port the
 * device is initialised to, a latency after the request. Any of them may
 * answer (mRval 0):
 * - IPC_EC_NET_ERROR: the camera is offline. Answered at once, also for the
 *   requests in flight when it goes offline.
 * - IPC_EC_CANCELED: the device was deleted, or the app context stopped,
 *   before the answer.
 * - the code set with QZSim_InjectAnswerCode.
 * Besides:
 * - SDKReqLogin: IPC_EC_OK when the user name and password are byte for byte
 *   the camera's; a new session begins, with a new client ID. IPC_EC_PERMISSION
 *   for any other (NULL included). IPC_EC_TIMEOUT when no camera answers at
 *   the address and port, answered after five latencies. mRval 0. Every
 *   log-in ends the device's session before it, a failed one too.
 * - The other three need a live session, else IPC_EC_REJECTED. A session
 *   ends with the device's next log-in, when its camera goes offline, when a
 *   start loads the fleet anew, and when the device is initialised again.
 * - SDKReqConnectDev: IPC_EC_OK, mRval 0. Fetches the camera's attributes and
 *   capabilities, which the device queries report from then on.
 * - SDKReqGetVideoPort: IPC_EC_OK, mRval the camera's video port.
 * - SDKReqGetClientID: IPC_EC_OK, mRval the session's client ID (1 or more,
 *   new for every log-in session), which SDKPlayerStartPlayback takes. */
QZ_API int32_t SDKReqLogin(void *pDevHandle, SDKReqCallback pCallback, void *pContext,
                           const char *pcUser, const char *pcPwd);
QZ_API int32_t SDKReqConnectDev(void *pDevHandle, SDKReqCallback pCallback, void *pContext);
QZ_API int32_t SDKReqGetVideoPort(void *pDevHandle, SDKReqCallback pCallback, void *pContext);
QZ_API int32_t SDKReqGetClientID(void *pDevHandle, SDKReqCallback pCallback, void *pContext);

/* ---- motor requests (iChannelID -1: the camera itself; 0 or more: NVR channel)
 * Simulated SDK: answered as the device requests after the log-in (the
 * same IPC_EC_NET_ERROR, IPC_EC_CANCELED, injected codes and IPC_EC_REJECTED),
 * then checked in this order: IPC_EC_RVAL for a channel the camera does not
 * have (an IPC has -1 only; an NVR has -1, the recorder itself, and its
 * channels 0..N-1); IPC_EC_NOT_SUPPORTED for a channel without motors, and
 * for the two zoom requests one without PTZ; IPC_EC_RVAL for an argument
 * outside what is listed below. Otherwise IPC_EC_OK, mRval 0 (but see
 * SDKReqMotorStatus).
 * Motors move over time at the camera's speeds and stay within its ranges:
 * pan and tilt in whole degrees, clockwise meaning increasing, zoom in
 * levels. A move starts when the request reaches the camera, that is when
 * its answer is given, from where the motor is then, and replaces the
 * motor's earlier move. The motors are the camera's: every device context
 * logged in to it moves and sees the same ones. QZSim_GetMotorPosition
 * (QZSim.h) tells where they are.
 * - SDKReqMotorStatus: mRval has QZSIM_MOTOR_PAN_MOVING (1),
 *   QZSIM_MOTOR_TILT_MOVING (2) and QZSIM_MOTOR_ZOOM_MOVING (4) set for the
 *   motors that move.
 * - SDKReqMotorMoveTo: pans to iXCoord and tilts to iYCoord degrees, each
 *   clamped to its range.
 * - SDKReqMotorMoveBy: pans by iXCoord and tilts by iYCoord degrees from where
 *   the motors are, clamped likewise.
 * - SDKReqMotorMoveStep: a step of 5 degrees in direction iDirection, 0-359:
 *   0 pan clockwise only; 1-89 pan and tilt clockwise; 90 tilt clockwise
 *   only; 91-179 pan counter-clockwise, tilt clockwise; 180 pan
 *   counter-clockwise only; 181-269 both counter-clockwise; 270 tilt
 *   counter-clockwise only; 271-359 pan clockwise, tilt counter-clockwise.
 *   Each motor the direction names turns 5 degrees from where it is; one
 *   it leaves out goes on as it was.
 * - SDKReqMotorMoveStop: stops every motor of the channel where it is.
 * - SDKReqMotorMoveZoom: iDirection 1 zooms in towards the highest level, -1
 *   out towards the lowest, until the end of the range or a stop.
 * - SDKReqMotorMoveZoomTo: fMultiple is the target as a share of the zoom
 *   range: 0 the lowest level, 1 the highest. */
QZ_API int32_t SDKReqMotorStatus(void *pDevHandle, SDKReqCallback pCallback, void *pContext, int32_t iChannelID);
QZ_API int32_t SDKReqMotorMoveBy(void *pDevHandle, SDKReqCallback pCallback, void *pContext,
                                 int32_t iXCoord, int32_t iYCoord, int32_t iChannelID);
QZ_API int32_t SDKReqMotorMoveTo(void *pDevHandle, SDKReqCallback pCallback, void *pContext,
                                 int32_t iXCoord, int32_t iYCoord, int32_t iChannelID);
QZ_API int32_t SDKReqMotorMoveStep(void *pDevHandle, SDKReqCallback pCallback, void *pContext,
                                   int32_t iDirection, int32_t iChannelID);
QZ_API int32_t SDKReqMotorMoveStop(void *pDevHandle, SDKReqCallback pCallback, void *pContext, int32_t iChannelID);
QZ_API int32_t SDKReqMotorMoveZoom(void *pDevHandle, SDKReqCallback pCallback, void *pContext,
                                   int32_t iDirection, int32_t iChannelID);
QZ_API int32_t SDKReqMotorMoveZoomTo(void *pDevHandle, SDKReqCallback pCallback, void *pContext,
                                     int32_t fMultiple, int32_t iChannelID);

/* ---- device queries (answered synchronously) ------------------------------
 * Simulated SDK: they report what the device's latest SDKReqConnectDev
 * fetched, also once that session has ended. Before a connect (and again
 * after SDKInitDevice): video port -1, type IPC_DEV_TYPE_NONE, texts NULL,
 * capability tests 0. A bad handle: IPC_EC_DEV_NOT_FOUND (texts: NULL).
 * - Texts are NUL-terminated UTF-8 owned by the device context, valid until
 *   the device is deleted or initialised again.
 * - Capability tests answer 1 or 0. For iListType IPC_DEV_LIST_TYPE_LOCAL or
 *   IPC_DEV_LIST_TYPE_ALL they consult channel iChannel (-1 the device
 *   itself, 0..N-1 an NVR's channels); other list types and channels the
 *   device does not have answer 0. */
QZ_API int32_t     SDKDevGetVideoPort(void *pDevHandle);
QZ_API int32_t     SDKDevGetType(void *pDevHandle);
QZ_API const char *SDKDevGetAlias(void *pDevHandle);
QZ_API const char *SDKDevGetModel(void *pDevHandle);
QZ_API const char *SDKDevGetSoftwareVersion(void *pDevHandle);
QZ_API const char *SDKDevGetHardwareVersion(void *pDevHandle);
QZ_API int32_t     SDKDevIsSupportMotor(void *pDevHandle, int32_t iListType, int32_t iChannel);
QZ_API int32_t     SDKDevIsSupportPTZ(void *pDevHandle, int32_t iListType, int32_t iChannel);
QZ_API int32_t     SDKDevIsSupportCalibrate(void *pDevHandle, int32_t iListType, int32_t iChannel);
QZ_API int32_t     SDKDevIsSupportLensMask(void *pDevHandle, int32_t iListType, int32_t iChannel);
QZ_API int32_t     SDKDevIsSupportManualAlarm(void *pDevHandle, int32_t iListType, int32_t iChannel);

/* ---- player ------------------------------------------------------------------ */
QZ_API void   *SDKCreatePlayer(PLAYER_CALLBACK_CONTEXT ctx);
QZ_API int32_t SDKDeletePlayer(void *pPlayerHandle);
QZ_API int32_t SDKPlayerStartPreview(void *pPlayerHandle, void *pDevHandle, int32_t iChannel,
                                     int32_t iQuality, void *hWnd);
QZ_API int32_t SDKPlayerStopPreview(void *pPlayerHandle);
QZ_API int32_t SDKPlayerStartPlayback(void *pPlayerHandle, void *pDevHandle, int32_t iClientID, int32_t iChannel,
                                      int32_t iEventType, int32_t llStartTime, int32_t llEndTime, void *hWnd);
QZ_API int32_t SDKPlayerStopPlayback(void *pPlayerHandle);
QZ_API int32_t SDKPlayerPause(void *pPlayerHandle);
QZ_API int32_t SDKPlayerResume(void *pPlayerHandle);
QZ_API int32_t SDKPlayerSeek(void *pPlayerHandle, int64_t lSeekTime);
QZ_API int32_t SDKPlayerSnapshot(void *pPlayerHandle, const char *pcFilePath);
QZ_API int32_t SDKPlayerStartRecord(void *pPlayerHandle, const char *pcFilePath);
QZ_API int32_t SDKPlayerStopRecord(void *pPlayerHandle);
QZ_API int32_t SDKPlayerChangeQuality(void *pPlayerHandle, int32_t iQuality);
QZ_API int32_t SDKPlayerResize(void *pPlayerHandle);

#ifdef __cplusplus
}
#endif

#endif /* QZOPENSDK_C_H */
