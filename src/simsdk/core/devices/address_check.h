// What SDKInitDevice accepts as a device's address and port.
#ifndef QZSIM_CORE_DEVICES_ADDRESS_CHECK_H
#define QZSIM_CORE_DEVICES_ADDRESS_CHECK_H

#include <cstdint>

namespace orvane::sim {

// An IPv4 dotted quad (four decimal octets 0-255 without leading zeros), an
// IPv6 literal (no brackets, no zone) or a host name (labels of 1-63
// letters, digits and inner hyphens, dot-separated, at most 253 characters,
// the last label not all digits). No surrounding spaces; NULL is refused.
bool is_valid_device_address(const char *address);

bool is_valid_port(int32_t port);

} // namespace orvane::sim

#endif
