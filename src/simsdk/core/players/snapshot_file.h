// Writes a snapshot, all or nothing: a path that cannot take the whole
// picture is left without a file, and no other file is made on the way.
#ifndef QZSIM_CORE_PLAYERS_SNAPSHOT_FILE_H
#define QZSIM_CORE_PLAYERS_SNAPSHOT_FILE_H

#include <cstdint>
#include <string>
#include <vector>

namespace orvane::sim {

// `utf8_path` names the file by its exact bytes (UTF-8). False when it
// cannot be created or written (a missing folder, a folder, no permission,
// a full disk) and when it names anything but a regular file (a pipe, a
// device), told without waiting; a file it had begun is removed again.
bool write_snapshot_file(const std::string &utf8_path, const std::vector<uint8_t> &jpeg);

} // namespace orvane::sim

#endif
