// The fleet file's contents: JSON text to cameras, every field checked
// (FLEET.md beside fleet.json describes the format).
#ifndef QZSIM_CORE_DEVICES_FLEET_JSON_H
#define QZSIM_CORE_DEVICES_FLEET_JSON_H

#include <string>
#include <string_view>

#include "core/devices/fleet.h"

namespace orvane::sim {

struct FleetParse {
    Fleet fleet;       // when `error` is empty
    std::string error; // the first problem, with the path of its field; never a field's value
};

FleetParse parse_fleet(std::string_view text);

// `text` with the characters that would break a message's line (controls,
// Unicode line breaks) escaped as \xNN bytes: a key or a file name.
std::string printable(std::string_view text);

} // namespace orvane::sim

#endif
