// events.cpp - the callbacks the SDK makes: the answer to a request, then
// the ten player events in the order of the player's record.
#include <cstring>

#include "callbacks.h"

namespace binding {

using namespace roles;

const Signature kRequestSignature = {"_SDKReqCallback", {Handle(), Response(), Int32(), Context()}};

// Play time and record duration are 32-bit values, as the SDK declares them.
const Signature kPlayerEvents[kPlayerEventCount] = {
    {"_SDKPlayerPlayStartCallback", {Handle("playHandler")}},
    {"_SDKPlayerPlayStopCallback", {Handle("pPlayer"), Int32("iErrorCode")}},
    {"_SDKPlayerPlayPausedCallback", {Handle("playHandler")}},
    {"_SDKPlayerPlayTimeCallback", {Handle("playHandler"), Int32("lPlayTime")}},
    {"_SDKPlayerSnapshotCallback", {Handle("playHandler"), Int32("iErrorCode"), Bytes("pcFilePath")}},
    {"_SDKPlayerRecordStartCallback", {Handle("playHandler")}},
    {"_SDKPlayerRecordStopCallback", {Handle("playHandler"), Int32("iErrorCode"), Bytes("pcFilePath")}},
    {"_SDKPlayerRecordDurationCallback", {Handle("playHandler"), Int32("llRecordTime")}},
    {"_SDKPlayerChangeQualityCallback", {Handle("playHandler"), Int32("iQuality")}},
    {"_SDKPlayerReceiveDataCallback", {Handle("playHandler"), Data("pucData"), Int32("iDataLength")}},
};

const char *event_field(const Signature &event) { return event.prototype + std::strlen("_SDKPlayer"); }

} // namespace binding
