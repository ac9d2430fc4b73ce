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
 * - Waits made from callbacks. SDKDeleteDevice, SDKDeletePlayer and a
 *   synchronous SDKAppReqStop wait for callbacks running on other threads
 *   (see each). Made from a callback, such a wait may be for a callback that
 *   itself waits, directly or through others, for the caller's callback:
 *   two callbacks deleting each other's device or player, or a callback
 *   stopping the app context while another deletes the first one's device.
 *   The library never lets a wait close such a circle: that one wait is
 *   left out, and the call returns while the callback it would have waited
 *   for still runs, blocked in a call of its own into the library, which
 *   goes on once the caller's callback has returned. Every other wait goes
 *   on until the awaited callbacks have returned, also from a callback. A
 *   callback whose thread is ended inside it (as an interpreter ends the
 *   threads that call in while it finalises) counts as having returned,
 *   also on Windows, where ending a thread leaves its frames unwound.
 *   While a worker thread is blocked in such a wait, another one delivers in
 *   its place, so other answers and events keep coming.
 * - At process exit without SDKAppReqStop nothing more is answered.
 * - No C++ exception leaves the library. An export that fails inside (memory
 *   runs out) returns IPC_EC_GENERAL, or NULL for a pointer result; in the
 *   library's own threads such a failure drops the one answer or player
 *   event it happened in, and the threads go on.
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
 *   also when the app context runs already. When the threads cannot be
 *   made it returns IPC_EC_GENERAL, answers nothing and leaves nothing
 *   started (the app context stays as it was). With bSync the answer comes on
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
 *   thread), after the callbacks running on the worker threads have returned
 *   (but for one that waits for the caller, see "Waits made from
 *   callbacks", which goes on after the stop); without, it returns at once
 *   and the workers deliver the answers and then end. Devices are kept
 *   across a stop.
 * - In a child process made by fork() (not on Windows) the library is as
 *   never started: the parent's devices, players and pending requests do
 *   not exist there (their handles are refused; none of them is answered or
 *   calls back), and requests are refused until SDKAppReqStart, which
 *   starts the child's own worker threads.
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
 *   deleted handle. It waits for an answer of the device being delivered on
 *   another thread to return, but not for the one it is called from, nor
 *   for one that waits for the caller (see "Waits made from callbacks"). A
 *   delete made while another delete of the same device still waits, waits
 *   as well and then returns IPC_EC_DEV_NOT_FOUND. Its pending requests are
 *   answered with IPC_EC_CANCELED after it has returned, from a worker
 *   thread. */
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

/* ---- player ------------------------------------------------------------------
 * Simulated SDK.
 *
 * Players and handles
 * - SDKCreatePlayer copies the record of ten callbacks and returns a new
 *   player handle, never issued again (NULL only when memory runs out; no
 *   app context needed). A NULL field means that event is not delivered.
 * - Every other player export returns IPC_EC_DEV_NOT_FOUND for a NULL,
 *   unknown or deleted player handle, and preview and playback the same for
 *   such a device handle; nothing else happens then.
 * - SDKDeletePlayer returns 0 (IPC_EC_DEV_NOT_FOUND for a bad handle). It
 *   ends the stream and the recording without any event (the recording's
 *   file is closed at once, a complete AVI of the frames so far whatever
 *   its length), drops the events not yet delivered, and waits for a callback
 *   of the player running on another thread to return: once it has
 *   returned, no callback of the player runs or starts any more. That holds
 *   for a delete made outside the player's callbacks, also for one made
 *   while another delete of the same player still waits (it waits as well,
 *   and returns IPC_EC_DEV_NOT_FOUND), and for a delete made from another
 *   callback (another player's, a request's), unless that wait would close
 *   a circle (see "Waits made from callbacks"): then the delete returns at
 *   once, and the player's running callback, which is blocked in a call into
 *   the library, goes on until it returns; no further one follows. Called
 *   from inside one of the player's own callbacks the delete does not wait
 *   for that callback (which goes on until it returns; no further one
 *   follows). So two callbacks may delete each other's players: both
 *   deletes return.
 *
 * Threads and order
 * - Events come from the library's worker threads, never from inside an
 *   export and never before the export that caused them has returned, one
 *   at a time per player and in the order they happened. No lock is held
 *   during a callback: it may call any export, also of its own player.
 * - A stop of the app context (SDKAppReqStop) ends every stream and
 *   recording at once without events, as SDKDeletePlayer does; the players
 *   stay and can stream again after a new start.
 *
 * Streams
 * - A player plays one stream at a time: a preview or a playback.
 *   SDKPlayerStartPreview and SDKPlayerStartPlayback return 0 when they
 *   accept the start; IPC_EC_GENERAL when the app context is not started;
 *   IPC_EC_REJECTED while the player plays (paused included). An accepted
 *   start gives PlayStart and then the frames, unless the camera refuses
 *   it: then PlayStop comes alone with the reason, and the player is free
 *   again at once. Reasons, in the order they are checked:
 *     QZPLAYER_PLAY_DEVICE_OFFLINE     the device's camera is offline;
 *     QZPLAYER_PLAY_AUTH_FAILED        the device has no live log-in session,
 *                                      or (playback) iClientID is not the
 *                                      ID SDKReqGetClientID gave for it;
 *     QZPLAYER_PLAY_INVALID_CHANNEL    not a video channel: an IPC has
 *                                      channel 0, an NVR channels 0..N-1;
 *     QZPLAYER_PLAY_PARAMETER_ERROR    preview: iQuality neither
 *                                      QZPLAYER_PLAY_QUALITY_VGA (640x480)
 *                                      nor QZPLAYER_PLAY_QUALITY_HD
 *                                      (1280x720); playback: iEventType
 *                                      neither QZPLAYER_PLAYBACK_EVENT_TIMING
 *                                      nor _MOTION, or not
 *                                      0 <= llStartTime < llEndTime.
 * - A stream ends with PlayStop carrying:
 *     QZPLAYER_PLAY_OK                 SDKPlayerStopPreview or
 *                                      SDKPlayerStopPlayback;
 *     QZPLAYER_PLAY_FINISHED           a playback reached the end of its range;
 *     QZPLAYER_PLAY_DEVICE_OFFLINE     the camera went offline;
 *     QZPLAYER_PLAY_DEVICE_ID_NOT_EXIST  the device context was deleted.
 *   A recording under way ends first, with its RecordStop. A stream does
 *   not end with the device's log-in session (a new log-in, SDKInitDevice).
 * - SDKPlayerStopPreview stops a preview, SDKPlayerStopPlayback a playback:
 *   0; IPC_EC_REJECTED when the player plays no stream of that kind.
 * - The window handle may be NULL: the simulator draws into no window, and
 *   SDKPlayerResize returns 0 for any live player.
 *
 * Frames and times
 * - Frames come through ReceiveData at the frame rate (10 per second
 *   unless QZSim_SetFrameRate says otherwise), the first at once. Each is a
 *   baseline JPEG of the simulator's test pattern at the stream's quality,
 *   showing the camera's alias, "Channel <n>", the quality ("VGA 640x480",
 *   "HD 1280x720") and the frame's stream time ("2024-05-01 12:34:56.700
 *   UTC"). pucData points to the whole JPEG, iDataLength bytes, valid until
 *   the callback returns.
 * - Stream time: a preview's is the current UTC time; a playback's is the
 *   time of the recording shown. PlayTime's lPlayTime is the stream time in
 *   whole seconds since 1970-01-01 00:00 UTC (a 32-bit count), given after
 *   the first frame and after every frame that shows a new second, so once
 *   per second at real-time speed and once per frame when a playback moves
 *   on by more than a second a frame.
 * - SDKPlayerChangeQuality: 0, then ChangeQualityCallback with iQuality,
 *   and the frames after it have the new size. IPC_EC_RVAL for an unknown
 *   quality; IPC_EC_REJECTED when nothing plays.
 *
 * Playback
 * - llStartTime, llEndTime and lSeekTime are seconds since 1970-01-01
 *   00:00 UTC. The range holds the times from llStartTime up to, not
 *   including, llEndTime; the cameras make their recordings up for any
 *   range, the same whatever range is asked for:
 *     QZPLAYER_PLAYBACK_EVENT_TIMING   recorded all the time;
 *     QZPLAYER_PLAYBACK_EVENT_MOTION   recorded during the first 2 minutes
 *                                      of every 10 minutes of UTC time
 *                                      (hh:00-hh:02, hh:10-hh:12, ...);
 *                                      the gaps are skipped.
 *   A playback starts at llStartTime (motion: at the first recording from
 *   then on) and shows the recordings at real-time speed times the playback
 *   speed (QZSim_SetPlaybackSpeed; 1 by default): each frame moves stream
 *   time on by 1000 * speed / frame rate ms. When stream time reaches
 *   llEndTime, PlayStop QZPLAYER_PLAY_FINISHED follows a frame interval
 *   after the last frame. A range with no recording in it gives PlayStart
 *   and then that PlayStop.
 * - SDKPlayerPause: 0, then PlayPaused, and no frame until SDKPlayerResume
 *   (0; no event of its own; frames come again from where it paused).
 *   SDKPlayerSeek: lSeekTime within [llStartTime, llEndTime] returns 0 and
 *   the next frame shows that time (motion: the next recording from then
 *   on), also while paused; outside the range IPC_EC_RVAL and nothing
 *   changes. All three return IPC_EC_REJECTED during a preview or when
 *   nothing plays; pause when paused and resume when not paused too.
 *
 * Snapshots
 * - SDKPlayerSnapshot writes the latest frame delivered (the same JPEG
 *   bytes) to the file pcFilePath names (UTF-8; nothing else is created),
 *   then SnapshotCallback(player, QZPLAYER_SNAPSHOT_OK, path). A path that
 *   cannot take the file (a missing folder, a folder, no permission, a
 *   full disk) gives QZPLAYER_SNAPSHOT_FAIL and leaves no file behind; so
 *   does one that names anything but a regular file (a pipe, a device),
 *   which is left as it was: captures write regular files only.
 *   pcFilePath in the callback is the library's own copy, valid during the
 *   callback. Returns 0; IPC_EC_RVAL for NULL; IPC_EC_REJECTED unless a
 *   stream plays that has delivered a frame (paused included).
 *
 * Recordings
 * - SDKPlayerStartRecord records the frames to a Motion-JPEG AVI file at
 *   pcFilePath (UTF-8), at the stream's frame rate and in one picture size,
 *   that of its first frame: a frame of another size (after a quality
 *   change) goes into the file scaled to it, so that every player decodes
 *   the whole file. Returns 0; IPC_EC_RVAL for NULL; IPC_EC_REJECTED
 *   when nothing plays or a recording runs. Then RecordStart once the file
 *   is made, or RecordStop alone with QZPLAYER_RECORD_IO_ERROR (the file
 *   cannot be created, or the path names anything but a regular file: a
 *   pipe, a device) or QZPLAYER_RECORD_FULL_DISK (no room for its
 *   headers), leaving no file.
 * - The file holds exactly the frames delivered between RecordStart and
 *   RecordStop (scaled, as above, when their size differs), each written
 *   before its ReceiveData. A recording's duration
 *   is its frame count over the frame rate; RecordDuration's llRecordTime
 *   gives it in whole seconds each time it reaches a new one (1, 2, ...),
 *   after that frame's ReceiveData. A paused playback records nothing.
 * - SDKPlayerStopRecord: 0, then the file is closed and RecordStop comes
 *   with QZPLAYER_RECORD_OK, or QZPLAYER_RECORD_TOO_SHORT for a recording
 *   under one second (fewer frames than the frame rate), whose file is
 *   removed. IPC_EC_REJECTED when no recording runs.
 * - A recording that cannot go on ends by itself with RecordStop, keeping
 *   the frames so far in a valid file: QZPLAYER_RECORD_END_WITH_FULL_DISK
 *   when the disk is full or the file reached its size limit (1 GiB, or
 *   QZSim_SetRecordingLimitBytes), QZPLAYER_RECORD_IO_ERROR for another
 *   write failure.
 * - RecordStop's pcFilePath is the library's copy, valid during the callback.
 * - At process exit without SDKAppReqStop nothing more is delivered, and a
 *   recording under way is left incomplete. */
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
