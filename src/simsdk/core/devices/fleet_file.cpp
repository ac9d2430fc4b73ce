#include "core/devices/fleet_file.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <system_error>

#include "core/devices/fleet_json.h"
#include "core/runtime/platform.h"

namespace orvane::sim {

namespace {

// The problem with the file itself, or its text in `text`.
std::string read_file(const std::filesystem::path &path, std::string &text) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status))
        return "does not exist";
    // Not a device or a pipe, which could block the start for good.
    if (!std::filesystem::is_regular_file(status))
        return "is not a regular file";
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open())
        return "cannot be opened";
    // Read in one piece of the file's size, not grown step by step to
    // twice that; a file that grows meanwhile is read to its end all the same.
    const auto size = std::filesystem::file_size(path, error);
    if (!error) {
        text.resize(static_cast<std::size_t>(size));
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        text.resize(static_cast<std::size_t>(in.gcount()));
    }
    if (!in.bad() && in)
        text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad())
        return "cannot be read";
    return {};
}

void report(const std::filesystem::path &path, const std::string &problem) {
    const std::string line =
        "QZOpenSDK_C (simulated): fleet file " + printable(path.u8string()) + ": " + problem + "\n";
    platform::write_error_line(line);
}

} // namespace

std::filesystem::path fleet_file_path() {
    if (auto chosen = platform::path_from_environment(kFleetVariable))
        return *chosen;
    return platform::library_directory() / kFleetFileName;
}

std::optional<Fleet> load_fleet() {
    const std::filesystem::path path = fleet_file_path();
    std::string problem;
    try {
        std::string text;
        problem = read_file(path, text);
        if (problem.empty()) {
            FleetParse parsed = parse_fleet(text);
            if (parsed.error.empty())
                return std::move(parsed.fleet);
            problem = std::move(parsed.error);
        }
    } catch (const std::bad_alloc &) {
        problem = "cannot be loaded: out of memory";
    }
    report(path, problem);
    return std::nullopt;
}

} // namespace orvane::sim
