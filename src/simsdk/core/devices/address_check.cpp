#include "core/devices/address_check.h"

#include <string_view>

namespace orvane::sim {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool all_digits(std::string_view text) {
    for (char c : text) {
        if (!is_digit(c))
            return false;
    }
    return true;
}

// Calls `each` with every piece of `text` between `separator`s (also the
// empty ones); stops and returns false as soon as `each` does.
template <class Each> bool split_each(std::string_view text, char separator, Each &&each) {
    for (;;) {
        const std::size_t end = text.find(separator);
        if (!each(text.substr(0, end)))
            return false;
        if (end == std::string_view::npos)
            return true;
        text.remove_prefix(end + 1);
    }
}

bool is_octet(std::string_view text) {
    if (text.empty() || text.size() > 3 || !all_digits(text))
        return false;
    if (text.size() > 1 && text[0] == '0')
        return false; // "010" reads as octal elsewhere
    int value = 0;
    for (char c : text)
        value = value * 10 + (c - '0');
    return value <= 255;
}

bool is_ipv4(std::string_view text) {
    int octets = 0;
    return split_each(text, '.', [&](std::string_view part) { return ++octets <= 4 && is_octet(part); }) && octets == 4;
}

// Counts the 16-bit groups of one side of "::" (which may be empty); only
// the address's last group may be a dotted quad, worth two groups.
bool count_ipv6_groups(std::string_view side, bool ends_address, int &groups) {
    if (side.empty())
        return true;
    return split_each(side, ':', [&](std::string_view group) {
        const bool last = group.data() + group.size() == side.data() + side.size();
        if (last && ends_address && group.find('.') != std::string_view::npos) {
            groups += 2;
            return is_ipv4(group);
        }
        groups += 1;
        if (group.empty() || group.size() > 4)
            return false;
        for (char c : group) {
            if (!is_hex_digit(c))
                return false;
        }
        return true;
    });
}

bool is_ipv6(std::string_view text) {
    const std::size_t gap = text.find("::");
    int groups = 0;
    if (gap == std::string_view::npos)
        return count_ipv6_groups(text, true, groups) && groups == 8;
    const std::string_view head = text.substr(0, gap);
    const std::string_view tail = text.substr(gap + 2);
    if (tail.find("::") != std::string_view::npos)
        return false;
    // "::" stands for one group at least.
    return count_ipv6_groups(head, false, groups) && count_ipv6_groups(tail, true, groups) && groups <= 7;
}

bool is_host_label(std::string_view label) {
    if (label.empty() || label.size() > 63)
        return false;
    if (label.front() == '-' || label.back() == '-')
        return false;
    for (char c : label) {
        if (!is_letter(c) && !is_digit(c) && c != '-')
            return false;
    }
    return true;
}

bool is_host_name(std::string_view text) { return text.size() <= 253 && split_each(text, '.', is_host_label); }

} // namespace

bool is_valid_device_address(const char *address) {
    if (address == nullptr)
        return false;
    const std::string_view text(address);
    if (text.find(':') != std::string_view::npos)
        return is_ipv6(text);
    // A name whose last label is all digits could only be a mistyped IPv4
    // address ("1.2.3.256", "10.1"): it must be a valid one.
    const std::size_t last_dot = text.rfind('.');
    const std::string_view last_label = last_dot == std::string_view::npos ? text : text.substr(last_dot + 1);
    if (!last_label.empty() && all_digits(last_label))
        return is_ipv4(text);
    return is_host_name(text);
}

bool is_valid_port(int32_t port) { return port >= 1 && port <= 65535; }

} // namespace orvane::sim
