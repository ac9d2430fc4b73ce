// constants.cpp - see constants.h. The names are the SDK's own, spelling
// included (QZPLAYER_PLAY_DEIVCE_EXCEPTION).
#include "constants.h"

#include "../capi/ref.h"

namespace orvane::binding {
namespace {

// Keeps numeric codes in a table of names and values and copies them into a Python namespace.
// add_constants walks the table from top to bottom and makes one Python int per row, so table
// order becomes the dict's insertion order. To publish another code, add a row and raise the count
// in the static_assert; the loop needs no change.
struct Constant {
    // A string literal that lives as long as the program. The dict makes its own Python string
    // from it, so nothing here is freed.
    const char *name;
    // Signed, since several groups use negative values; long matches what PyLong_FromLong takes.
    long value;
};

// Names must be unique, because a repeated one would silently replace the earlier value in the
// dict. Values repeat freely between groups: IPC_EC_OK and QZPLAYER_PLAY_OK are both 0, so a
// number has meaning only within its group. The quality count of 2 covers VGA (0) and HD (1) but
// not NONE (-1). Mouse buttons combine by OR: left and middle together give 1 | 4 = 5.
constexpr Constant kConstants[] = {
    // error codes
    {"IPC_EC_OK", 0},
    {"IPC_EC_GENERAL", -1},
    {"IPC_EC_TIMEOUT", -2},
    {"IPC_EC_NET_ERROR", -3},
    {"IPC_EC_NOT_IMPLEMENTED", -4},
    {"IPC_EC_NOT_SUPPORTED", -5},
    {"IPC_EC_DEV_NOT_FOUND", -6},
    {"IPC_EC_PERMISSION", -7},
    {"IPC_EC_REJECTED", -8},
    {"IPC_EC_CANCELED", -9},
    {"IPC_EC_RVAL", -10},
    {"IPC_EC_AGAIN", -11},
    {"IPC_EC_EXIT", -12},
    {"IPC_EC_CERTIFICATE_INVALID", -13},
    {"IPC_EC_INSUFFICIENT_SPACE", -14},
    // video quality, the number of real qualities first
    {"QZPLAYER_PLAY_SUPPORT_QUALITY_NUM", 2},
    {"QZPLAYER_PLAY_QUALITY_NONE", -1},
    {"QZPLAYER_PLAY_QUALITY_VGA", 0},
    {"QZPLAYER_PLAY_QUALITY_HD", 1},
    // player results
    {"QZPLAYER_PLAY_OK", 0},
    {"QZPLAYER_PLAY_FINISHED", 1},
    {"QZPLAYER_PLAY_TIME_OUT", 2},
    {"QZPLAYER_PLAY_AUTH_FAILED", 3},
    {"QZPLAYER_PLAY_UNSUPPORT_FORMAT", 4},
    {"QZPLAYER_PLAY_TOO_MANY_REQUESTS", 5},
    {"QZPLAYER_PLAY_SERVICE_UNAVAILABLE", 6},
    {"QZPLAYER_PLAY_TOO_MANY_CLIENT", 7},
    {"QZPLAYER_PLAY_INSUFFICIENT_BANDWIDTH", 8},
    {"QZPLAYER_PLAY_STORAGE_ERRORS", 9},
    {"QZPLAYER_PLAY_RANGE_EXCEEDED", 10},
    {"QZPLAYER_PLAY_SEARCHVIDEO_STORAGEERROR", 11},
    {"QZPLAYER_PLAY_DEVICE_OFFLINE", 12},
    {"QZPLAYER_PLAY_DEVICE_UNBIND", 13},
    {"QZPLAYER_PLAY_NO_INTERNET_CONNECTION", 14},
    {"QZPLAYER_PLAY_OVER_TIME_LIMIT", 15},
    {"QZPLAYER_PLAY_SYSLOCKED", 16},
    {"QZPLAYER_PLAY_INVALID_CHANNEL", 17},
    {"QZPLAYER_PLAY_UNSUPPORT_VIDEO_CODEC_TYPE", 18},
    {"QZPLAYER_PLAY_PARAMETER_ERROR", 19},
    {"QZPLAYER_PLAY_FREQUENT_REQUEST", 20},
    {"QZPLAYER_PLAY_SERVER_INTERNAL_ERROR", 21},
    {"QZPLAYER_PLAY_SERVER_PERMISSION_DENIED", 22},
    {"QZPLAYER_PLAY_REQUEST_TIMEOUT", 23},
    {"QZPLAYER_PLAY_DEVICE_PERMISSION_DENIED", 24},
    {"QZPLAYER_PLAY_TOKEN_EXPIRED", 25},
    {"QZPLAYER_PLAY_DEVICE_ID_NOT_EXIST", 26},
    {"QZPLAYER_PLAY_SHARE_EXPIRED", 27},
    {"QZPLAYER_PLAY_DEIVCE_EXCEPTION", 28},
    {"QZPLAYER_PLAY_SESSION_UNAVAILABLE", 29},
    {"QZPLAYER_PLAY_ERROR", 30},
    // display modes: plain, then the fisheye modes
    {"QZPLAYER_DISPLAY_MODE_ORIGIN", 0},
    {"QZPLAYER_DISPLAY_MODE_FISHEYE_360D", 1},
    {"QZPLAYER_DISPLAY_MODE_FISHEYE_180D", 2},
    {"QZPLAYER_DISPLAY_MODE_FISHEYE_CYLINDER", 3},
    {"QZPLAYER_DISPLAY_MODE_FISHEYE_LONGITUDE", 4},
    {"QZPLAYER_DISPLAY_MODE_FISHEYE_CALIB", 5},
    {"QZPLAYER_DISPLAY_MODE_FISHEYE_WIN_PLANE_TOP_QUAD", 6},
    {"QZPLAYER_DISPLAY_MODE_FISHEYE_WIN_PLANE_TOP", 7},
    {"QZPLAYER_DISPLAY_MODE_FISHEYE_WIN_PLANE_WALL", 8},
    // mouse events on the display
    {"QZPLAYER_DISPLAY_MOUSEEVENT_PRESS", 0},
    {"QZPLAYER_DISPLAY_MOUSEEVENT_MOVE", 1},
    {"QZPLAYER_DISPLAY_MOUSEEVENT_RELEASE", 2},
    {"QZPLAYER_DISPLAY_MOUSEEVENT_CLICK", 3},
    {"QZPLAYER_DISPLAY_MOUSEEVENT_DOUBLE_CLICK", 4},
    {"QZPLAYER_DISPLAY_MOUSEEVENT_WHEEL", 5},
    // mouse buttons, a bit mask
    {"QZPLAYER_DISPLAY_MOUSE_LEFTBUTTON", 1},
    {"QZPLAYER_DISPLAY_MOUSE_RIGHTBUTTON", 2},
    {"QZPLAYER_DISPLAY_MOUSE_MIDDLEBUTTON", 4},
    // recording results
    {"QZPLAYER_RECORD_OK", 0},
    {"QZPLAYER_RECORD_TOO_SHORT", 1},
    {"QZPLAYER_RECORD_FULL_DISK", 2},
    {"QZPLAYER_RECORD_END_WITH_FULL_DISK", 3},
    {"QZPLAYER_RECORD_UNSUPPORT_FORMAT", 4},
    {"QZPLAYER_RECORD_IO_ERROR", 5},
    {"QZPLAYER_RECORD_ERROR", 6},
    // playback event types
    {"QZPLAYER_PLAYBACK_EVENT_TIMING", 1},
    {"QZPLAYER_PLAYBACK_EVENT_MOTION", 2},
    // snapshot results
    {"QZPLAYER_SNAPSHOT_OK", 0},
    {"QZPLAYER_SNAPSHOT_FAIL", -1},
    // talk modes
    {"QZPLAYER_TALK_HALF_DUPLEX", 0},
    {"QZPLAYER_TALK_FULL_DUPLEX", 1},
    // media event types
    {"IPC_DEF_MEDIA_EVENT_TIME", 1},
    {"IPC_DEF_MEDIA_EVENT_MOTION", 2},
    // download states
    {"IPC_DOWNLOAD_STATUS_INITED", 0},
    {"IPC_DOWNLOAD_STATUS_QUEUED", 1},
    {"IPC_DOWNLOAD_STATUS_RUNNING", 2},
    {"IPC_DOWNLOAD_STATUS_STOPPING", 3},
    {"IPC_DOWNLOAD_STATUS_STOPPED", 4},
    {"IPC_DOWNLOAD_STATUS_COMPLETED", 5},
    {"IPC_DOWNLOAD_STATUS_FAILED", 6},
    {"IPC_DOWNLOAD_STATUS_REMOVED", 7},
    // device types
    {"IPC_DEV_TYPE_NONE", -1},
    {"IPC_DEV_TYPE_IPC", 0},
    {"IPC_DEV_TYPE_NVR", 1},
    // device list types
    {"IPC_DEV_LIST_TYPE_INVALID", -1},
    {"IPC_DEV_LIST_TYPE_REMOTE", 0},
    {"IPC_DEV_LIST_TYPE_LOCAL", 1},
    {"IPC_DEV_LIST_TYPE_DIRECT", 2},
    {"IPC_DEV_LIST_TYPE_ONBOARD", 3},
    {"IPC_DEV_LIST_TYPE_ALL", 4},
};
// Dividing the array's size by one row's size gives the row count at compile time, so a dropped or
// extra row stops the build. A wrong value, a changed order or a repeated name still passes.
static_assert(sizeof(kConstants) / sizeof(kConstants[0]) == 100, "the SDK publishes 100 constants");

} // namespace

// ns must be a dict, and it must be filled before the class is made from it, since type copies the
// namespace it is given. On failure the rows already added stay in ns, so after -1 the namespace
// is incomplete.
int add_constants(PyObject *ns) {
    for (const Constant &constant : kConstants) {
        // The dict takes its own reference, so the one held here is dropped at the end of each
        // pass.
        capi::Ref value = capi::Ref::steal(PyLong_FromLong(constant.value));
        // The null test comes first, so a failed allocation never reaches the dict call.
        if (!value || PyDict_SetItemString(ns, constant.name, value.get()) < 0)
            return -1;
    }
    return 0;
}

} // namespace orvane::binding
