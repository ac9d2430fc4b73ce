// What the call records hold, and what forced results and injected answer
// codes do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "QZSim.h"
#include "core/calls/call_recorder.h"
#include "sim_test_support.h"

using namespace orvane::sim::testing;

namespace {

// Asked of the simulator, which alone knows its digests' key.
bool recorded_as(const QZSimString &recorded, const std::string &text) {
    // A result of -1 means the question itself was invalid. It has to fail here, or callers
    // expecting false would take it for a mismatch.
    const int32_t answer = QZSim_StringMatches(&recorded, text.data(), static_cast<int64_t>(text.size()));
    EXPECT_TRUE(answer == 0 || answer == 1) << answer;
    return answer == 1;
}

// Searches raw bytes by size, since a string search would stop at the first zero byte inside a
// record.
bool contains(const void *haystack, std::size_t size, const char *needle) {
    const auto *begin = static_cast<const char *>(haystack);
    return std::search(begin, begin + size, needle, needle + std::strlen(needle)) != begin + size;
}

// Serves only for its address, which is looked for in the record of SDKCreatePlayer.
void on_data(void *, const void *, int32_t) {}

// Plain SHA-256, which a record must not hold: a dictionary reverses it.
const char kSha256Abc[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

class CallRecordTest : public SimTest {};

TEST_F(CallRecordTest, ArgumentsAreRecordedByKindInOrderWithTheResult) {
    void *device = SDKCreateDevice();
    int marker = 0;
    const uint64_t before = last_call("SDKCreateDevice").seq;
    // Whether the request is accepted does not matter here; the record only has to agree with what
    // the caller got.
    const int32_t result = SDKReqMotorMoveBy(device, &AnswerLog::callback, &marker, 5, -7, 2);
    const QZSimCall call = last_call("SDKReqMotorMoveBy");
    // Sequence numbers run across all exports, not per export, and reading a record does not use
    // one up.
    EXPECT_EQ(call.seq, before + 1);
    // Arguments are sorted by kind and keep their order within it: device, callback and context go
    // to ptrs, while 5, -7 and 2 go to ints.
    ASSERT_EQ(call.nptrs, 3);
    EXPECT_EQ(call.ptrs[0], reinterpret_cast<uintptr_t>(device));
    EXPECT_EQ(call.ptrs[1], reinterpret_cast<uintptr_t>(&AnswerLog::callback));
    EXPECT_EQ(call.ptrs[2], reinterpret_cast<uintptr_t>(&marker));
    ASSERT_EQ(call.nints, 3);
    EXPECT_EQ(call.ints[0], 5);
    EXPECT_EQ(call.ints[1], -7);
    EXPECT_EQ(call.ints[2], 2);
    EXPECT_EQ(call.nstrs, 0);
    EXPECT_EQ(call.result, result);
    EXPECT_EQ(call.injected, 0);
    EXPECT_EQ(QZSim_CallCount("SDKReqMotorMoveBy"), 1);

    // A record holds all ten function pointers of the player record.
    PLAYER_CALLBACK_CONTEXT callbacks{};
    // Only this pointer is set, so finding it in ptrs[9] below shows that the last of the ten
    // slots is filled from the right field.
    callbacks.ReceiveDataCallback = &on_data;
    void *player = SDKCreatePlayer(callbacks);
    const QZSimCall create = last_call("SDKCreatePlayer");
    EXPECT_EQ(create.nptrs, 10);
    EXPECT_EQ(create.ptrs[9], reinterpret_cast<uintptr_t>(&on_data));
    SDKDeletePlayer(player);
    SDKDeleteDevice(device);
}

TEST_F(CallRecordTest, StringsAreKeptExactlyWithLengthAndDigest) {
    const std::string long_text(300, 'x');
    const std::string million(1000000, 'a');
    // The columns after the text are what the record must say. NULL and the empty text both have
    // length 0 and differ only in present.
    struct Case {
        const char *text;
        int32_t present;
        int32_t length;
        int32_t truncated;
    } cases[] = {
        {nullptr, 0, 0, 0},
        {"", 1, 0, 0},
        {"abc", 1, 3, 0},
        {"\xff\xfe\x80", 1, 3, 0},
        {long_text.c_str(), 1, 300, 1},
        {million.c_str(), 1, 1000000, 1},
    };
    for (const Case &c : cases) {
        // The text is cut to 16 characters so that a failure does not print a million of them.
        SCOPED_TRACE(c.text == nullptr ? std::string("NULL") : std::string(c.text).substr(0, 16));
        // There is no player, so the call is refused, but its path argument is recorded all the
        // same.
        SDKPlayerSnapshot(nullptr, c.text);
        const QZSimCall call = last_call("SDKPlayerSnapshot");
        ASSERT_EQ(call.nstrs, 1);
        const QZSimString &s = call.strs[0];
        EXPECT_EQ(s.present, c.present);
        EXPECT_EQ(s.length, c.length);
        EXPECT_EQ(s.truncated, c.truncated);
        EXPECT_EQ(s.hashed, 0);
        if (c.text != nullptr) {
            EXPECT_TRUE(recorded_as(s, c.text)); // the digest covers all of it, beyond the bytes kept
            // Two near misses are tried: one character too many, then the right length with the
            // lowest bit of the last character flipped. "abc" is compared with "abcy" and then
            // "abb". For the long texts the difference lies beyond the bytes kept, so only the
            // digest can tell.
            std::string other = c.text;
            other += 'y';
            EXPECT_FALSE(recorded_as(s, other));
            other.pop_back();
            // The empty text has no last character to change, and calling back() on it would be
            // undefined.
            if (!other.empty()) {
                other.back() ^= 1;
                EXPECT_FALSE(recorded_as(s, other));
            }
        } else {
            // A NULL argument must not match the empty text, although both are recorded with
            // length 0.
            EXPECT_FALSE(recorded_as(s, ""));
        }
        // At most QZSIM_STR_CAP - 1 bytes are kept: all 3 of "abc", but only the start of the 300
        // characters.
        const std::size_t kept = std::min<std::size_t>(static_cast<std::size_t>(c.length), QZSIM_STR_CAP - 1);
        if (c.text != nullptr) {
            EXPECT_EQ(std::memcmp(s.bytes, c.text, kept), 0);
        }
        // The rest of the buffer must be zero. At least one byte always remains, so the kept text
        // can be read as a C string, as the password test does with the user name.
        EXPECT_TRUE(std::all_of(s.bytes + kept, s.bytes + QZSIM_STR_CAP, [](uint8_t b) { return b == 0; }));
    }
}

TEST_F(CallRecordTest, APasswordIsKeptAsLengthAndDigestOnly) {
    void *device = SDKCreateDevice();
    SDKReqLogin(device, nullptr, nullptr, "operator", "abc");
    const QZSimCall call = last_call("SDKReqLogin");
    ASSERT_EQ(call.nstrs, 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(call.strs[0].bytes)), "operator");
    const QZSimString &password = call.strs[1];
    EXPECT_EQ(password.present, 1);
    EXPECT_EQ(password.hashed, 1);
    EXPECT_EQ(password.length, 3);
    EXPECT_TRUE(recorded_as(password, "abc"));
    EXPECT_FALSE(recorded_as(password, "abd"));
    // A plain hash of "abc" would equal this constant, so the digest must be something else.
    EXPECT_NE(hex(password.digest, sizeof password.digest), kSha256Abc);
    // The whole record is searched, not just the password entry. The user name does not contain
    // "abc", so a hit could only be a leak of the password.
    EXPECT_FALSE(contains(&call, sizeof call, "abc"));
    // Invalid questions give -1, distinct from the 0 of a mismatch: no record, no text, or a
    // negative length.
    EXPECT_EQ(QZSim_StringMatches(nullptr, "abc", 3), -1);
    EXPECT_EQ(QZSim_StringMatches(&password, nullptr, 3), -1);
    EXPECT_EQ(QZSim_StringMatches(&password, "abc", -1), -1);
    SDKDeleteDevice(device);
}

TEST_F(CallRecordTest, AForcedResultIsReturnedAndNothingElseHappens) {
    const int32_t devices = QZSim_DeviceCount();
    // The forced value is an invented address. The unchanged device count shows that no device was
    // made behind it.
    ASSERT_EQ(QZSim_SetNextResult("SDKCreateDevice", 0x1230), 0);
    EXPECT_EQ(SDKCreateDevice(), reinterpret_cast<void *>(0x1230));
    EXPECT_EQ(QZSim_DeviceCount(), devices);
    EXPECT_EQ(last_call("SDKCreateDevice").injected, 1);
    EXPECT_EQ(last_call("SDKCreateDevice").result, 0x1230);
    void *device = SDKCreateDevice(); // only the next call was forced
    EXPECT_EQ(QZSim_DeviceCount(), devices + 1);

    // The device is live and the call would succeed, so the timeout can only come from the forced
    // result, and the device must survive it.
    ASSERT_EQ(QZSim_SetNextResult("SDKDeleteDevice", IPC_EC_TIMEOUT), 0);
    EXPECT_EQ(SDKDeleteDevice(device), IPC_EC_TIMEOUT);
    EXPECT_EQ(QZSim_DeviceCount(), devices + 1);

    // A forced request result starts nothing: no app, no answer.
    ASSERT_EQ(QZSim_SetNextResult("SDKAppReqStart", 77), 0);
    EXPECT_EQ(SDKAppReqStart(&AnswerLog::callback, context(), 0), 77);
    EXPECT_EQ(QZSim_ThreadCount(), 0);
    EXPECT_EQ(QZSim_PendingCount(), 0);
    EXPECT_EQ(log.size(), 0u);
    // Refused because the forced start above never started the app, even though it returned a
    // positive number.
    EXPECT_EQ(SDKAppReqStop(nullptr, nullptr, 1), IPC_EC_GENERAL);
    // Succeeds only because the forced timeout earlier did not delete the device.
    EXPECT_EQ(SDKDeleteDevice(device), IPC_EC_OK);
}

TEST_F(CallRecordTest, AnInjectedCodeReplacesTheNextAcceptedRequestsAnswer) {
    ASSERT_GT(SDKAppReqStart(nullptr, nullptr, 1), 0);
    // Each code is kept until a request of its own export is accepted and is then used up: the
    // first start below gets the network error, the second is answered normally, and the stop gets
    // the timeout.
    ASSERT_EQ(QZSim_InjectAnswerCode("SDKAppReqStart", IPC_EC_NET_ERROR), 0);
    ASSERT_EQ(QZSim_InjectAnswerCode("SDKAppReqStop", IPC_EC_TIMEOUT), 0);
    // Synchronous requests are answered before they return, so the log needs no waiting and its
    // order is fixed.
    ASSERT_GT(SDKAppReqStart(&AnswerLog::callback, context(), 1), 0);
    ASSERT_GT(SDKAppReqStart(&AnswerLog::callback, context(), 1), 0);
    ASSERT_GT(SDKAppReqStop(&AnswerLog::callback, context(), 1), 0);
    const auto answers = log.all();
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[0].response.mError, IPC_EC_NET_ERROR);
    EXPECT_EQ(answers[0].response.mRval, 0);
    EXPECT_EQ(answers[1].response.mError, IPC_EC_OK);
    EXPECT_EQ(answers[2].response.mError, IPC_EC_TIMEOUT);

    // Codes can be injected only for exports that answer through a callback, so SDKCreateDevice is
    // refused just like an unknown name or NULL.
    EXPECT_EQ(QZSim_InjectAnswerCode("SDKCreateDevice", IPC_EC_NET_ERROR), -1);
    EXPECT_EQ(QZSim_InjectAnswerCode("SDKNoSuchExport", IPC_EC_NET_ERROR), -1);
    EXPECT_EQ(QZSim_InjectAnswerCode(nullptr, IPC_EC_NET_ERROR), -1);
}

TEST_F(CallRecordTest, NamesOutsideTheTableAndResetAreHandled) {
    QZSimCall call{};
    EXPECT_EQ(QZSim_CallCount("SDKNoSuchExport"), -1);
    EXPECT_EQ(QZSim_CallCount(nullptr), -1);
    EXPECT_EQ(QZSim_LastCall("SDKNoSuchExport", &call), -1);
    EXPECT_EQ(QZSim_LastCall("SDKDevGetType", nullptr), -1);
    // Names are matched with their exact case.
    EXPECT_EQ(QZSim_SetNextResult("sdkcreatedevice", 1), -1);

    // Leaves something of each kind for the reset to clear: a counted call, a forced result, an
    // injected code and a latency too long to wait for.
    SDKDevGetType(nullptr);
    QZSim_SetNextResult("SDKDevGetType", 5);
    QZSim_InjectAnswerCode("SDKAppReqStart", IPC_EC_NET_ERROR);
    QZSim_SetLatencyMs(kNeverMs);
    QZSim_Reset();
    EXPECT_EQ(QZSim_CallCount("SDKDevGetType"), 0);
    // A known export without a recorded call gives 1, unlike the -1 for an unknown name.
    EXPECT_EQ(QZSim_LastCall("SDKDevGetType", &call), 1);
    // The real refusal comes back, so the forced 5 was forgotten.
    EXPECT_EQ(SDKDevGetType(nullptr), IPC_EC_DEV_NOT_FOUND);
    ASSERT_GT(SDKAppReqStart(nullptr, nullptr, 1), 0);
    ASSERT_GT(SDKAppReqStart(&AnswerLog::callback, context(), 0), 0);
    ASSERT_TRUE(log.wait_for(1)); // the default latency, not the one forgotten
    EXPECT_EQ(log.all()[0].response.mError, IPC_EC_OK);
}

// Until an export returns, its record says so: a callback it delivers
// itself sees the record without a result.
TEST_F(CallRecordTest, TheResultIsPendingWhileTheExportRuns) {
    int64_t seen = 0;
    log.on_answer([&](const Received &) { seen = last_call("SDKAppReqStart").result; });
    const int32_t request = SDKAppReqStart(&AnswerLog::callback, context(), 1);
    EXPECT_EQ(seen, orvane::sim::kResultPending);
    EXPECT_EQ(last_call("SDKAppReqStart").result, request);
    log.on_answer(nullptr);
}

} // namespace
