// operations.cpp - the operations of NetcamProxy, in class-body order.
#include "operations.h"

namespace proxy {

using namespace binding::roles;

// Holds the table from which the proxy class is built, one row per operation. A new row yields a
// public method and its counterpart without new routines, provided it keeps to what its kind
// expects and the plan array has room. The macros are docstring pieces that join by literal
// concatenation.
#define DOC_DEV ":param dev: 要操作的设备（IPCDevice），只使用 dev.handle()\n"
#define DOC_CALLBACK ":param callback: 请求回调，以 SDKIPCReqResponse 记录接收结果；传入 None 表示不需要结果\n"
#define DOC_CHANNEL ":param iChannelID: 通道：-1 为 IPC 本身，0 及以上为 NVR 的该通道（请求透传到该通道）\n"
// Has no closing newline, unlike the pieces above, so it belongs at the end of a docstring.
#define DOC_RESULT ":return: 请求 ID（大于等于 0）；小于 0 表示失败"

const Operation kOperations[] = {
    {"initDev",
     "SDKInitDevice",
     Handle,
     {Text("ip", "pcAddress"), Int32("port", "iHttpPort")},
     "创建并初始化设备。\n\n:param ip: 设备的 IP 地址\n:param port: 设备的端口\n"
     ":return: 底层设备指针（设备句柄）；SDK 拒绝初始化设备时为 0"},
    {"destroyDev", "SDKDeleteDevice", Nothing, {Device("dev")}, "释放设备 dev 的相关资源。\n\n" DOC_DEV},
    {"reqLogin",
     "SDKReqLogin",
     Int32,
     {Device("dev"), Text("user", "pcUser"), Text("pwd", "pcPwd"), Callback("callback")},
     "检查用户名和密码是否正确；登录成功后 SDK 在设备上下文中保存相关设置。\n\n" DOC_DEV
     ":param user: 设备的用户名\n:param pwd: 设备的密码\n" DOC_CALLBACK DOC_RESULT},
    {"reqConnectDev",
     "SDKReqConnectDev",
     Int32,
     {Device("dev"), Callback("callback")},
     "获取设备的能力集。\n\n" DOC_DEV DOC_CALLBACK DOC_RESULT},
    {"reqMotorStatus",
     "SDKReqMotorStatus",
     Int32,
     {Device("dev"), Callback("callback"), Int32("iChannelID")},
     "获取电机的状态。\n\n" DOC_DEV DOC_CALLBACK DOC_CHANNEL DOC_RESULT},
    {"reqMotorMoveTo",
     "SDKReqMotorMoveTo",
     Int32,
     {Device("dev"), Callback("callback"), Int32("iXCoord"), Int32("iYCoord"), Int32("iChannelID")},
     "电机转动到给定的坐标。\n\n" DOC_DEV DOC_CALLBACK ":param iXCoord: 水平电机的目标坐标（度）\n"
     ":param iYCoord: 垂直电机的目标坐标（度）\n" DOC_CHANNEL DOC_RESULT},
    {"reqMotorMoveBy",
     "SDKReqMotorMoveBy",
     Int32,
     {Device("dev"), Callback("callback"), Int32("iXCoord"), Int32("iYCoord"), Int32("iChannelID")},
     "电机从当前位置按给定角度转动。\n\n" DOC_DEV DOC_CALLBACK ":param iXCoord: 水平电机转动的角度（度）\n"
     ":param iYCoord: 垂直电机转动的角度（度）\n" DOC_CHANNEL DOC_RESULT},
    {"reqMotorMoveZoom",
     "SDKReqMotorMoveZoom",
     Int32,
     {Device("dev"), Callback("callback"), Int32("iDirection"), Int32("iChannelID")},
     "设置球机的变倍方向。\n\n" DOC_DEV DOC_CALLBACK ":param iDirection: 变倍方向：1 放大，-1 缩小\n" DOC_CHANNEL
         DOC_RESULT},
    {"reqMotorMoveZoomTo",
     "SDKReqMotorMoveZoomTo",
     Int32,
     {Device("dev"), Callback("callback"), Int32("fMultiple"), Int32("iChannelID")},
     "球机变倍到给定的倍率。\n\n" DOC_DEV DOC_CALLBACK ":param fMultiple: 变倍倍率，范围 0 到 1\n" DOC_CHANNEL
         DOC_RESULT},
    {"reqGetVideoPort",
     "SDKReqGetVideoPort",
     Int32,
     {Device("dev"), Callback("callback")},
     "获取回放使用的视频端口。\n\n" DOC_DEV DOC_CALLBACK DOC_RESULT},
};

// Computed here because the header declares the array without a size, so sizeof cannot be applied
// to it elsewhere.
const int kOperationCount = static_cast<int>(sizeof(kOperations) / sizeof(kOperations[0]));

} // namespace proxy
