// Which fleet file the simulator reads, and reading it.
#ifndef QZSIM_CORE_DEVICES_FLEET_FILE_H
#define QZSIM_CORE_DEVICES_FLEET_FILE_H

#include <filesystem>
#include <optional>

#include "core/devices/fleet.h"

namespace orvane::sim {

// Names another fleet file than the one shipped beside the library.
inline constexpr const char kFleetVariable[] = "QZSIM_FLEET";
inline constexpr const char kFleetFileName[] = "fleet.json";

// QZSIM_FLEET when set, else fleet.json in the library's folder.
std::filesystem::path fleet_file_path();

// The fleet of fleet_file_path(); nullopt when the file is missing or
// wrong, after one line on standard error naming the file and the problem.
std::optional<Fleet> load_fleet();

} // namespace orvane::sim

#endif
