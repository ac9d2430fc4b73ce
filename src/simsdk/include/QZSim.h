/*
 * QZSim.h - inspection interface of the simulated SDK.
 *
 * Extra exports of the simulated `QZOpenSDK_C` library, all prefixed QZSim_,
 * that tests reach through ctypes: what each SDK export received, results and
 * answer codes to inject, the simulator's timing and the state of its fleet.
 * None of them is part of the camera SDK; the binding never calls them.
 *
 * The fleet of simulated cameras is read from the JSON file that the
 * environment variable QZSIM_FLEET names, else from fleet.json beside the
 * library (its format: FLEET.md beside the shipped file).
 *
 * An inspection export that fails inside (memory runs out) returns -1;
 * QZSim_Reset and QZSim_SetLatencyMs then return having done what they could.
 *
 * Passwords are never kept in the clear: the record of a password argument
 * holds its length and keyed digest only (`hashed` set, `bytes` empty).
 * Digests are HMAC-SHA-256 under a key drawn at random once per process, so
 * they are no plain SHA-256 that a dictionary reverses: whether a recorded
 * string is a given one is asked through QZSim_StringMatches.
 */
#ifndef QZSIM_H
#define QZSIM_H

#include "QZOpenSDK_C.h"

#ifdef __cplusplus
extern "C" {
#endif

#define QZSIM_MAX_PTRS 10
#define QZSIM_MAX_INTS 8
#define QZSIM_MAX_STRS 2
#define QZSIM_STR_CAP 256

typedef struct QZSimString {
    int32_t present;              /* 0 when the pointer was NULL */
    int32_t length;               /* bytes before the terminating NUL */
    int32_t hashed;               /* 1: only length and digest were kept */
    int32_t truncated;            /* 1: longer than QZSIM_STR_CAP - 1 bytes */
    uint8_t bytes[QZSIM_STR_CAP]; /* the bytes, NUL-padded (empty when hashed) */
    uint8_t digest[32];           /* keyed digest of all `length` bytes (see above) */
} QZSimString;

/* One call of an export. Arguments are recorded by kind, each kind in
 * parameter order: pointers (handles, callback, context, window; the ten
 * fields of the SDKCreatePlayer record), integers, strings. */
typedef struct QZSimCall {
    uint64_t seq; /* 1-based order over all exports; goes on across QZSim_Reset */
    int32_t nptrs;
    int32_t nints;
    int32_t nstrs;
    int32_t injected;              /* 1: the result came from QZSim_SetNextResult */
    uint64_t ptrs[QZSIM_MAX_PTRS]; /* pointer values; 0 for NULL */
    int64_t ints[QZSIM_MAX_INTS];
    QZSimString strs[QZSIM_MAX_STRS];
    int64_t result; /* what the export returned; pointers as integers;
                       INT64_MIN while the export has not returned */
} QZSimCall;

/* Whether the recorded string `recorded` (a QZSimString of a QZSimCall from
 * this process) is exactly the `length` bytes at `bytes`, by its length and
 * digest; a password is answered too. 1: it is; 0: it is not (also when the
 * recorded pointer was NULL); -1: NULL `recorded`, NULL `bytes` with a
 * nonzero length, or a negative length. */
QZ_API int32_t QZSim_StringMatches(const QZSimString *recorded, const void *bytes, int64_t length);

/* Forget every call record, injection, latency and answer-code setting, and
 * bring the player settings (frame rate, playback speed, recording limit)
 * back to their defaults. Devices, players and the app context are left as
 * they are. */
QZ_API void QZSim_Reset(void);

/* Number of calls of `exportName` since the last reset; -1 for an unknown name. */
QZ_API int64_t QZSim_CallCount(const char *exportName);

/* Copy the latest call of `exportName` into *out.
 * 0: copied; 1: not called since the last reset; -1: unknown name or NULL out. */
QZ_API int32_t QZSim_LastCall(const char *exportName, QZSimCall *out);

/* The next call of `exportName` records its arguments and returns `value`
 * (pointer results: the value as an address) without doing anything else:
 * no device or player is made or changed and no answer follows. Its record
 * has `injected` 1. Any of the 41 SDK exports; a second call before the
 * export's next call replaces the value.
 * 0: set; -1: unknown name. */
QZ_API int32_t QZSim_SetNextResult(const char *exportName, int64_t value);

/* The next answer of the request export `exportName` carries `code` in mError
 * (and mRval 0) instead of its real outcome. 0: set; -1: not a request export.
 * The code goes with the next request of that export that is accepted (a
 * refused one leaves it set), so it is that request's answer that carries it,
 * whatever other requests of the export are pending. A request that ends
 * cancelled is answered IPC_EC_CANCELED all the same. */
QZ_API int32_t QZSim_InjectAnswerCode(const char *exportName, int32_t code);

/* Delay between a request's acceptance and its answer, and the base time step
 * of everything the simulator does over time, player streams aside (they go
 * at their frame rate). Default 20; negative counts as 0, which answers as
 * soon as a worker is free (still after the request function has returned).
 * Answers of synchronous requests do not wait for it. Applies to requests
 * made after the call. */
QZ_API void QZSim_SetLatencyMs(int32_t ms);

/* Take the fleet device at `address`:`port` offline (0) or back online (1;
 * any nonzero value). 0: done; -1: no such device in the fleet (NULL address
 * included). Going offline answers the requests in flight of every device
 * context bound to that address and port with IPC_EC_NET_ERROR at once and
 * ends their log-in sessions; while offline, new requests are answered
 * IPC_EC_NET_ERROR at once. Back online, a device context must log in again.
 * The fleet is there from the first start of the app context on; every
 * start of it loads the fleet anew, all of it online. */
QZ_API int32_t QZSim_SetDeviceOnline(const char *address, int32_t port, int32_t online);

/* mRval of an SDKReqMotorStatus answer: which motors of the channel move. */
enum { QZSIM_MOTOR_PAN_MOVING = 1, QZSIM_MOTOR_TILT_MOVING = 2, QZSIM_MOTOR_ZOOM_MOVING = 4 };

/* Where the motors of `channel` (-1: the camera itself) of the fleet camera
 * at the address and port `device` is initialised to are now: pan and tilt in
 * degrees, zoom as a level (0 for a channel without zoom). Needs no log-in.
 * Any output pointer may be NULL. 0: written; -1: bad handle, no fleet camera
 * at the device's address, or no such channel with motors. */
QZ_API int32_t QZSim_GetMotorPosition(void *device, int32_t channel, int32_t *pan, int32_t *tilt, int32_t *zoom);

/* Frames per second of the player streams started after the call, and so
 * of their recordings: 1..100, default 10. 0: set; -1: out of range,
 * unchanged. */
QZ_API int32_t QZSim_SetFrameRate(int32_t fps);

/* How many times faster than real time the playbacks started after the call
 * go through their recordings: 1..100000, default 1. 0: set; -1: out of
 * range, unchanged. */
QZ_API int32_t QZSim_SetPlaybackSpeed(int32_t timesRealTime);

/* Size limit of the recording files started after the call, in bytes: 1 to
 * 1 GiB (2^30), default 1 GiB. A recording that would pass it ends with
 * QZPLAYER_RECORD_END_WITH_FULL_DISK. 0: set; -1: out of range, unchanged. */
QZ_API int32_t QZSim_SetRecordingLimitBytes(int64_t bytes);

/* Block until no accepted request is waiting for its answer and no answer is
 * being delivered, or until `timeoutMs` passed (negative: 0). 0: idle;
 * -1: timed out. Called from inside a request callback it waits for that
 * callback's own answer too, and so times out. */
QZ_API int32_t QZSim_WaitIdle(int32_t timeoutMs);

/* Requests accepted and not yet answered; an answer counts as given once its
 * callback has returned. */
QZ_API int32_t QZSim_PendingCount(void);

/* Threads of the simulator that are running now: 2 while the app context
 * runs; 0 once a stop has ended them (at once after a synchronous stop, except
 * one made from a callback on a worker thread: that worker ends when its
 * callback returns). */
QZ_API int32_t QZSim_ThreadCount(void);

/* Live device contexts and players (made and not yet deleted). */
QZ_API int32_t QZSim_DeviceCount(void);
QZ_API int32_t QZSim_PlayerCount(void);

#ifdef __cplusplus
}
#endif

#endif /* QZSIM_H */
