// functions.cpp - the SDK wrappers of QZOpenNative, in class-body order.
#include "functions.h"

namespace binding {
namespace {

using namespace roles;

// ---- documentation fragments (the texts programs read in help()) ----------

#define DOC_DEV ":param pDevHandle: 设备上下文（设备句柄），由 SDKCreateDevice 创建\n"
#define DOC_CALLBACK                                                                                           \
    ":param pCallback: 接收请求结果的回调，结果以 SDKIPCReqResponse 记录给出；传入 None 等假值表示不需要结果\n"
#define DOC_CONTEXT ":param pContext: 回调的用户参数，可为空\n"
#define DOC_REQUEST DOC_DEV DOC_CALLBACK DOC_CONTEXT
#define DOC_CHANNEL ":param iChannelID: 通道：-1（默认）为网络摄像机本身，0 及以上为网络录像机的该通道\n"
#define DOC_REQUEST_RESULT ":return: 小于 0 表示失败，大于等于 0 表示成功并且是请求 ID"
#define DOC_APP_PARAMS                                                                                         \
    DOC_CALLBACK DOC_CONTEXT                                                                                   \
    ":param bSync: 是否同步调用：同步调用阻塞到 SDK 完成，不需要回调；异步调用通过 pCallback 给出结果\n"
#define DOC_QUERY_DEV ":param pDevHandle: 设备句柄\n"
#define DOC_TEXT_RESULT(what) ":return: " what "（SDK 中以 NUL 结尾的字符串的地址，整数；NULL 时为 None）"
#define DOC_SUPPORT(what)                                                                                      \
    "查询设备是否支持" what "。\n\n" DOC_QUERY_DEV                                                             \
    ":param iListType: 设备所在的列表类型；SDK 中默认为本地列表，传入 IPC_DEV_LIST_TYPE_LOCAL\n"             \
    ":param iChannel: 设备的通道号\n"                                                                          \
    ":return: 0 表示不支持，非 0 表示支持"
#define DOC_PLAYER ":param pPlayerHandle: SDKCreatePlayer 返回的播放器句柄\n"
#define DOC_PLAYER_RESULT ":return: 0 表示成功，小于 0 表示失败"
#define DOC_WINDOW ":param hWnd: 播放所用窗口的原生句柄\n"
#define DOC_PLAYER_ONLY(what) what "\n\n" DOC_PLAYER DOC_PLAYER_RESULT
#define DOC_FILE(what, file) what "\n\n" DOC_PLAYER ":param pcFilePath: " file "的保存路径\n" DOC_PLAYER_RESULT

// The two motor moves: by an angle, or to a position.
constexpr Params kMotorMove = {{Handle("pDevHandle"), Callback("pCallback"), Context("pContext"), Int32("iXCoord"),
                                Int32("iYCoord"), Int32("iChannelID", -1)}};

// The capability queries: the device, the list it is in, its channel.
constexpr Params kSupportQuery = {{Handle("pDevHandle"), Int32("iListType", 1), Int32("iChannel", -1)}};

} // namespace

const Row kRows[] = {
    // ---- app context and device lifecycle ----
    {"SDKAppReqStart",
     Int32,
     {Callback("pCallback", none), Context("pContext", 0), Int32("bSync", 1)},
     "启动 SDK 的应用上下文，应在程序启动时调用。\n\n" DOC_APP_PARAMS DOC_REQUEST_RESULT},
    {"SDKAppReqStop",
     Int32,
     {Callback("pCallback", none), Context("pContext", 0), Int32("bSync", 0)},
     "停止 SDK 的应用上下文，应在程序退出时调用；不调用会丢失数据。\n\n" DOC_APP_PARAMS DOC_REQUEST_RESULT},
    {"SDKCreateDevice", Handle, {}, "创建设备上下文。\n\n:return: 新的设备句柄，之后对该设备的所有操作都使用它"},
    {"SDKDeleteDevice", Nothing, {Handle("pDevHandle")}, "销毁设备上下文。\n\n" DOC_DEV},
    {"SDKInitDevice",
     Int32,
     {Handle("pDevHandle"), Text("pcAddress"), Int32("iHttpPort")},
     "以设备的 IP 地址和 HTTP 端口初始化设备上下文。\n\n" DOC_DEV ":param pcAddress: 设备的 IP 地址（文本）\n"
     ":param iHttpPort: 设备的（HTTP）端口\n"
     ":return: 小于 0 表示失败，大于等于 0 表示成功"},

    // ---- device requests ----
    {"SDKReqLogin",
     Int32,
     {Handle("pDevHandle"), Callback("pCallback"), Context("pContext"), Text("pcUser"), Text("pcPwd")},
     "检查设备的用户名和密码是否正确；登录成功后 SDK 在设备上下文中保存相关设置。\n\n" DOC_REQUEST
     ":param pcUser: 设备的用户名\n:param pcPwd: 设备的密码\n" DOC_REQUEST_RESULT},
    {"SDKReqConnectDev",
     Int32,
     {Handle("pDevHandle"), Callback("pCallback"), Context("pContext")},
     "获取设备的能力集；请求成功后可以从设备上下文读取各项功能的描述。\n\n" DOC_REQUEST DOC_REQUEST_RESULT},
    {"SDKReqGetVideoPort",
     Int32,
     {Handle("pDevHandle"), Callback("pCallback"), Context("pContext")},
     "获取播放视频使用的端口号。\n\n" DOC_REQUEST DOC_REQUEST_RESULT},

    // ---- motor requests ----
    {"SDKReqMotorStatus",
     Int32,
     {Handle("pDevHandle"), Callback("pCallback"), Context("pContext"), Int32("iChannelID", -1)},
     "获取电机的状态。\n\n" DOC_REQUEST DOC_CHANNEL DOC_REQUEST_RESULT},
    {"SDKReqMotorMoveBy",
     Int32,
     kMotorMove,
     "电机从当前位置按给定角度转动，用于球机。\n\n" DOC_REQUEST ":param iXCoord: 水平电机转动的角度（度）\n"
     ":param iYCoord: 垂直电机转动的角度（度）\n" DOC_CHANNEL DOC_REQUEST_RESULT},
    {"SDKReqMotorMoveTo",
     Int32,
     kMotorMove,
     "电机转动到给定的坐标。\n\n" DOC_REQUEST ":param iXCoord: 水平电机转到的坐标（度）\n"
     ":param iYCoord: 垂直电机转到的坐标（度）\n" DOC_CHANNEL DOC_REQUEST_RESULT},
    {"SDKReqMotorMoveStep",
     Int32,
     {Handle("pDevHandle"), Callback("pCallback"), Context("pContext"), Int32("iDirection"), Int32("iChannelID", -1)},
     "电机向以 0 到 359 的角度给出的方向转动，用于球机。\n\n" DOC_REQUEST
     ":param iDirection: 两个电机一起转动的方向，[0, 359] 的整数：0 水平顺时针、垂直不转；1~89 水平顺时针、垂直顺时针；"
     "90 水平不转、垂直顺时针；91~179 水平逆时针、垂直顺时针；180 水平逆时针、垂直不转；181~269 水平逆时针、垂直逆时针；"
     "270 水平不转、垂直逆时针；271~359 水平顺时针、垂直逆时针\n" DOC_CHANNEL DOC_REQUEST_RESULT},
    {"SDKReqMotorMoveStop",
     Int32,
     {Handle("pDevHandle"), Callback("pCallback"), Context("pContext"), Int32("iChannelID", -1)},
     "停止电机。\n\n" DOC_REQUEST DOC_CHANNEL DOC_REQUEST_RESULT},
    {"SDKReqMotorMoveZoom",
     Int32,
     {Handle("pDevHandle"), Callback("pCallback"), Context("pContext"), Int32("iDirection"), Int32("iChannelID", -1)},
     "球机变倍：放大或缩小。\n\n" DOC_REQUEST
     ":param iDirection: 变倍方向：1 放大，-1 缩小\n" DOC_CHANNEL DOC_REQUEST_RESULT},
    // The SDK takes the factor as an int.
    {"SDKReqMotorMoveZoomTo",
     Int32,
     {Handle("pDevHandle"), Callback("pCallback"), Context("pContext"), Int32("fMultiple"), Int32("iChannelID", -1)},
     "球机变倍到给定的倍率。\n\n" DOC_REQUEST
     ":param fMultiple: 变倍倍率，范围 0 到 1（以整数传给 SDK）\n" DOC_CHANNEL DOC_REQUEST_RESULT},
    {"SDKReqGetClientID",
     Int32,
     {Handle("pDevHandle"), Callback("pCallback"), Context("pContext")},
     "获取回放录像使用的客户端 ID；SDKPlayerStartPlayback 以 iClientID 参数使用它。\n\n" DOC_REQUEST
         DOC_REQUEST_RESULT},

    // ---- device attribute and capability queries ----
    {"SDKDevGetVideoPort",
     Int32,
     {Handle("pDevHandle")},
     "获取设备的视频端口号。\n\n" DOC_QUERY_DEV ":return: 视频端口号"},
    {"SDKDevGetType",
     Int32,
     {Handle("pDevHandle")},
     "获取设备类型。\n\n" DOC_QUERY_DEV ":return: 设备类型：IPC_DEV_TYPE_NONE、IPC_DEV_TYPE_IPC 或 IPC_DEV_TYPE_NVR"},
    {"SDKDevGetAlias", TextAddress, {Handle("pDevHandle")}, "获取设备别名。\n\n" DOC_QUERY_DEV DOC_TEXT_RESULT("设备别名")},
    {"SDKDevGetModel", TextAddress, {Handle("pDevHandle")}, "获取设备型号。\n\n" DOC_QUERY_DEV DOC_TEXT_RESULT("设备型号")},
    {"SDKDevGetSoftwareVersion", TextAddress, {Handle("pDevHandle")}, "获取设备的软件版本。\n\n" DOC_QUERY_DEV DOC_TEXT_RESULT("软件版本")},
    {"SDKDevGetHardwareVersion", TextAddress, {Handle("pDevHandle")}, "获取设备的硬件版本。\n\n" DOC_QUERY_DEV DOC_TEXT_RESULT("硬件版本")},
    {"SDKDevIsSupportMotor", Int32, kSupportQuery, DOC_SUPPORT("电机云台")},
    {"SDKDevIsSupportPTZ", Int32, kSupportQuery, DOC_SUPPORT("PTZ")},
    {"SDKDevIsSupportCalibrate", Int32, kSupportQuery, DOC_SUPPORT("手动校准")},
    {"SDKDevIsSupportLensMask", Int32, kSupportQuery, DOC_SUPPORT("镜头遮蔽")},
    {"SDKDevIsSupportManualAlarm", Int32, kSupportQuery, DOC_SUPPORT("手动报警")},

    // ---- player lifecycle, preview and playback ----
    {"SDKCreatePlayer",
     Handle,
     {PlayerCallbacks("ctx")},
     "创建播放器。\n\n:param ctx: 回调上下文（SDKPlayerCallbackContext），由它构造 SDK 的回调记录；"
     "为 None 时播放器不报告事件\n:return: 新建的播放器句柄；失败时为 None"},
    {"SDKDeletePlayer", Nothing, {DeletedPlayer("pPlayerHandle")}, "删除播放器。\n\n" DOC_PLAYER},
    {"SDKPlayerStartPreview",
     Int32,
     {Handle("pPlayerHandle"), Handle("pDevHandle"), Int32("iChannel"), Int32("iQuality"), Handle("hWnd")},
     "开始预览设备的实时视频。\n\n" DOC_PLAYER ":param pDevHandle: 设备句柄\n:param iChannel: 设备的通道号\n"
     ":param iQuality: 码流质量：子码流或主码流，QZPLAYER_PLAY_QUALITY_VGA 一族的值\n" DOC_WINDOW DOC_PLAYER_RESULT},
    {"SDKPlayerStopPreview", Int32, {Handle("pPlayerHandle")}, DOC_PLAYER_ONLY("停止预览。")},
    // The playback times go to the SDK as 32-bit ints, as it declares them.
    {"SDKPlayerStartPlayback",
     Int32,
     {Handle("pPlayerHandle"), Handle("pDevHandle"), Int32("iClientID"), Int32("iChannel"), Int32("iEventType"),
      Int32("llStartTime"), Int32("llEndTime"), Handle("hWnd")},
     "开始回放设备的录像。\n\n" DOC_PLAYER ":param pDevHandle: 设备句柄\n"
     ":param iClientID: SDKReqGetClientID 从设备获得的客户端 ID，回放使用它\n:param iChannel: 设备的通道号\n"
     ":param iEventType: 要播放的录像类型：定时录像 QZPLAYER_PLAYBACK_EVENT_TIMING (1) 或移动侦测录像 "
     "QZPLAYER_PLAYBACK_EVENT_MOTION (2)\n:param llStartTime: 回放的开始时间，UTC 时间\n"
     ":param llEndTime: 回放的结束时间，UTC 时间\n" DOC_WINDOW ":return: SDK 的结果"},
    {"SDKPlayerStopPlayback", Int32, {Handle("pPlayerHandle")}, DOC_PLAYER_ONLY("停止回放。")},
    {"SDKPlayerPause", Int32, {Handle("pPlayerHandle")}, DOC_PLAYER_ONLY("暂停回放；预览时无效。")},
    {"SDKPlayerResume", Int32, {Handle("pPlayerHandle")}, DOC_PLAYER_ONLY("继续回放；预览时无效。")},
    {"SDKPlayerSeek",
     Int32,
     {Handle("pPlayerHandle"), Int64("lSeekTime")},
     "跳转到回放的给定位置；只在回放录像时有效。\n\n" DOC_PLAYER
     ":param lSeekTime: 要跳转到的回放位置，UTC 时间\n" DOC_PLAYER_RESULT},

    // ---- player snapshot, recording, quality and resize ----
    {"SDKPlayerSnapshot", Int32, {Handle("pPlayerHandle"), Text("pcFilePath")}, DOC_FILE("对视频截图。", "截图文件")},
    {"SDKPlayerStartRecord", Int32, {Handle("pPlayerHandle"), Text("pcFilePath")}, DOC_FILE("开始录像。", "录像文件")},
    {"SDKPlayerStopRecord", Int32, {Handle("pPlayerHandle")}, DOC_PLAYER_ONLY("停止录像。")},
    {"SDKPlayerChangeQuality",
     Int32,
     {Handle("pPlayerHandle"), Int32("iQuality", 1)},
     "切换清晰度。\n\n" DOC_PLAYER
     ":param iQuality: QZPLAYER_PLAY_QUALITY_* 之一（默认 1，即 QZPLAYER_PLAY_QUALITY_HD）；默认依次切换支持的视频质量\n"
         DOC_PLAYER_RESULT},
    {"SDKPlayerResize",
     Int32,
     {Handle("pPlayerHandle")},
     DOC_PLAYER_ONLY("调整播放器画面的大小（新的大小由 SDK 决定）。")},
};

const int kRowCount = static_cast<int>(sizeof(kRows) / sizeof(kRows[0]));

} // namespace binding
