// Which address texts and ports SDKInitDevice accepts.
#include <gtest/gtest.h>

#include <string>

#include "QZSim.h"
#include "sim_test_support.h"

using namespace orvane::sim::testing;

namespace {

// One call of SDKInitDevice and the code it must return. The address may be null, which is a case
// of its own.
struct AddressCase {
    const char *address;
    int32_t port;
    int32_t expected;
};

// 63 characters is the longest label accepted, and k64 is one over. These strings must stay above
// kCases: objects in one file are initialised in order, and the table keeps their c_str()
// pointers.
const std::string k63 = std::string(63, 'a');
const std::string k64 = std::string(64, 'a');
// 4 labels of 63 and 3 dots: 255 characters, over the limit; one shorter
// label brings it to 253.
const std::string k253 = k63 + "." + k63 + "." + k63 + "." + std::string(61, 'a');
const std::string k255 = k63 + "." + k63 + "." + k63 + "." + k63;
// 1048576 digits: an absurd length has to be refused like any other bad text.
const std::string kHuge(1 << 20, '1');

// Accepted and refused rows sit close together to pin each rule. Digits and dots alone must form a
// full IPv4 address, so "1.2.3" and "1234" are refused although "1cam.2x" passes as a host name.
// In IPv6 a double colon must replace at least one group, and a dotted part may stand only at the
// end. Ports run from 1 to 65535.
const AddressCase kCases[] = {
    // IPv4
    {"10.0.0.1", 80, 0},
    {"0.0.0.0", 1, 0},
    {"255.255.255.255", 65535, 0},
    {"256.1.1.1", 80, IPC_EC_GENERAL},
    {"1.2.3", 80, IPC_EC_GENERAL},
    {"1.2.3.4.5", 80, IPC_EC_GENERAL},
    {"01.2.3.4", 80, IPC_EC_GENERAL},
    {"1.2.3.", 80, IPC_EC_GENERAL},
    {"1..3.4", 80, IPC_EC_GENERAL},
    {"1.2.3.4:80", 80, IPC_EC_GENERAL},
    {" 10.0.0.1", 80, IPC_EC_GENERAL},
    {"10.0.0.1 ", 80, IPC_EC_GENERAL},
    {"1234", 80, IPC_EC_GENERAL},
    // IPv6
    {"::", 80, 0},
    {"::1", 80, 0},
    {"fe80::1", 80, 0},
    {"2001:DB8::8a2e:370:7334", 80, 0},
    {"1:2:3:4:5:6:7:8", 80, 0},
    {"::ffff:192.168.0.1", 80, 0},
    {"1:2:3:4:5:6:1.2.3.4", 80, 0},
    {"1:2:3:4:5:6:7:8:9", 80, IPC_EC_GENERAL},
    {"1:2:3:4:5:6:7", 80, IPC_EC_GENERAL},
    {"1::2::3", 80, IPC_EC_GENERAL},
    {"1:::2", 80, IPC_EC_GENERAL},
    {"1:2:3:4::5:6:7:8", 80, IPC_EC_GENERAL},
    {"12345::", 80, IPC_EC_GENERAL},
    {"g::1", 80, IPC_EC_GENERAL},
    {"1.2.3.4::", 80, IPC_EC_GENERAL},
    {"::1.2.3.4:1", 80, IPC_EC_GENERAL},
    {"[::1]", 80, IPC_EC_GENERAL},
    {"fe80::1%eth0", 80, IPC_EC_GENERAL},
    {":1", 80, IPC_EC_GENERAL},
    {"1:", 80, IPC_EC_GENERAL},
    // host names
    {"localhost", 80, 0},
    {"cam-1.example", 80, 0},
    {"1cam.2x", 80, 0},
    {k63.c_str(), 80, 0},
    {k253.c_str(), 80, 0},
    {k64.c_str(), 80, IPC_EC_GENERAL},
    {k255.c_str(), 80, IPC_EC_GENERAL},
    {"-cam.example", 80, IPC_EC_GENERAL},
    {"cam-.example", 80, IPC_EC_GENERAL},
    {"cam..example", 80, IPC_EC_GENERAL},
    {"cam.example.", 80, IPC_EC_GENERAL},
    {"under_score", 80, IPC_EC_GENERAL},
    {"caf\xc3\xa9", 80, IPC_EC_GENERAL}, // UTF-8, but not a host name
    {"bad\xff\xfe", 80, IPC_EC_GENERAL}, // not even UTF-8
    {"", 80, IPC_EC_GENERAL},
    {nullptr, 80, IPC_EC_GENERAL},
    {kHuge.c_str(), 80, IPC_EC_GENERAL},
    // ports
    {"10.0.0.1", 0, IPC_EC_GENERAL},
    {"10.0.0.1", -1, IPC_EC_GENERAL},
    {"10.0.0.1", 65536, IPC_EC_GENERAL},
    {"10.0.0.1", INT32_MIN, IPC_EC_GENERAL},
};

class AddressCheckTest : public SimTest {};

TEST_F(AddressCheckTest, InitDeviceAcceptsOnlyWellFormedAddressesAndPorts) {
    // One device takes all the cases in turn, so a refusal must also come out right just after an
    // accepted address.
    void *device = SDKCreateDevice();
    for (const AddressCase &c : kCases) {
        // A null pointer cannot be made into a std::string, and the cut to 80 characters keeps the
        // huge address from flooding a failure message.
        const std::string shown = c.address == nullptr ? "NULL" : std::string(c.address).substr(0, 80);
        EXPECT_EQ(SDKInitDevice(device, c.address, c.port), c.expected) << '"' << shown << "\" port " << c.port;
    }
    SDKDeleteDevice(device);
}

} // namespace
