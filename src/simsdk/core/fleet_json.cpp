#include "core/fleet_json.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

#include "QZOpenSDK_C.h"
#include "core/address_check.h"

namespace qzsim {

namespace {

using nlohmann::json;

constexpr std::size_t kMaxChannels = 64;
constexpr int32_t kMaxDegrees = 360;
constexpr int32_t kMaxZoomLevel = 10000;
constexpr int32_t kMaxSpeed = 100000;

// A key is the file's text: it goes into a message escaped, so that it
// cannot break the message's one line.
std::string member_path(const std::string &path, const std::string &key) {
    const std::string name = printable(key);
    return path.empty() ? name : path + "." + name;
}

// Thrown with the first problem found; caught in parse_fleet.
class FleetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A JSON value and where it sits in the file, for messages. Messages say
// what a field must be and never what it is: a value may be a password.
class Field {
public:
    Field(const json &value, std::string path) : value_(value), path_(std::move(path)) {}

    [[noreturn]] void fail(const std::string &problem) const {
        throw FleetError((path_.empty() ? std::string("the file") : path_) + ": " + problem);
    }

    void object(std::initializer_list<const char *> allowed) const {
        if (!value_.is_object()) fail("must be an object");
        for (const auto &member : value_.items()) {
            if (std::none_of(allowed.begin(), allowed.end(), [&](const char *name) { return member.key() == name; })) {
                at(member.key()).fail("is not a field of the format");
            }
        }
    }

    bool has(const char *name) const { return value_.contains(name); }

    Field at(const std::string &name) const { return Field(value_.at(name), member_path(path_, name)); }

    Field member(const char *name) const {
        if (!has(name)) Field(value_, member_path(path_, name)).fail("is missing");
        return at(name);
    }

    std::vector<Field> array(std::size_t min_size, std::size_t max_size) const {
        if (!value_.is_array()) fail("must be an array");
        if (value_.size() < min_size || value_.size() > max_size) {
            fail("must have " + std::to_string(min_size) + " to " + std::to_string(max_size) + " entries");
        }
        std::vector<Field> items;
        for (std::size_t i = 0; i < value_.size(); ++i) items.emplace_back(value_[i], path_ + "[" + std::to_string(i) + "]");
        return items;
    }

    // Text is handed out NUL-terminated, so a NUL inside would cut it short.
    std::string text() const {
        if (!value_.is_string()) fail("must be a string");
        const auto &text = value_.get_ref<const std::string &>();
        if (text.find('\0') != std::string::npos) fail("must not contain a NUL character");
        return text;
    }

    std::string non_empty_text() const {
        std::string result = text();
        if (result.empty()) fail("must not be empty");
        return result;
    }

    int32_t integer(int32_t min, int32_t max) const {
        const std::string range = "must be a whole number from " + std::to_string(min) + " to " + std::to_string(max);
        if (!value_.is_number_integer()) fail(range);
        if (value_.is_number_unsigned() && value_.get<uint64_t>() > static_cast<uint64_t>(max)) fail(range);
        const int64_t number = value_.get<int64_t>();
        if (number < min || number > max) fail(range);
        return static_cast<int32_t>(number);
    }

    bool boolean() const {
        if (!value_.is_boolean()) fail("must be true or false");
        return value_.get<bool>();
    }

private:
    const json &value_;
    std::string path_;
};

AxisSpec read_axis(const Field &field, int32_t min_bound, int32_t max_bound) {
    field.object({"min", "max", "speed"});
    AxisSpec axis;
    axis.min = field.member("min").integer(min_bound, max_bound);
    axis.max = field.member("max").integer(min_bound, max_bound);
    if (axis.max < axis.min) field.at("max").fail("must not be below min");
    axis.speed = field.member("speed").integer(1, kMaxSpeed);
    return axis;
}

// A channel's capabilities and motor axes, which sit in a camera's own
// entry (for channel -1) and in each entry of an NVR's channel list.
ChannelSpec read_channel(const Field &field) {
    ChannelSpec channel;
    const Field capabilities = field.member("capabilities");
    capabilities.object({"motor", "ptz", "calibrate", "lens_mask", "manual_alarm"});
    channel.motor = capabilities.member("motor").boolean();
    channel.ptz = capabilities.member("ptz").boolean();
    channel.calibrate = capabilities.member("calibrate").boolean();
    channel.lens_mask = capabilities.member("lens_mask").boolean();
    channel.manual_alarm = capabilities.member("manual_alarm").boolean();
    if (channel.ptz && !channel.motor) capabilities.at("ptz").fail("needs motor: a zoom comes with pan and tilt motors");
    if (!channel.motor) {
        if (field.has("axes")) field.at("axes").fail("is only for a channel with motors");
        return channel;
    }
    const Field axes = field.member("axes");
    axes.object({"pan", "tilt", "zoom"});
    channel.pan = read_axis(axes.member("pan"), -kMaxDegrees, kMaxDegrees);
    channel.tilt = read_axis(axes.member("tilt"), -kMaxDegrees, kMaxDegrees);
    if (channel.ptz) {
        channel.zoom = read_axis(axes.member("zoom"), 0, kMaxZoomLevel);
    } else if (axes.has("zoom")) {
        axes.at("zoom").fail("is only for a PTZ channel");
    }
    return channel;
}

int32_t read_type(const Field &field) {
    const std::string type = field.text();
    if (type == "ipc") return IPC_DEV_TYPE_IPC;
    if (type == "nvr") return IPC_DEV_TYPE_NVR;
    field.fail("must be \"ipc\" or \"nvr\"");
}

std::shared_ptr<FleetCamera> read_camera(const Field &field) {
    field.object({"address", "port", "user", "password", "type", "alias", "model", "software_version",
                  "hardware_version", "video_port", "capabilities", "axes", "channels"});
    CameraSpec spec;
    spec.address = field.member("address").text();
    if (!is_valid_device_address(spec.address.c_str())) {
        field.at("address").fail("must be an address SDKInitDevice accepts (IPv4, IPv6 or a host name)");
    }
    spec.port = field.member("port").integer(1, 65535);
    spec.user = field.member("user").non_empty_text();
    spec.password = field.member("password").text();
    auto info = std::make_shared<CameraInfo>();
    info->type = read_type(field.member("type"));
    info->alias = field.member("alias").text();
    info->model = field.member("model").text();
    info->software_version = field.member("software_version").text();
    info->hardware_version = field.member("hardware_version").text();
    info->video_port = field.member("video_port").integer(1, 65535);
    info->self = read_channel(field);
    if (info->type == IPC_DEV_TYPE_NVR) {
        for (const Field &entry : field.member("channels").array(1, kMaxChannels)) {
            entry.object({"capabilities", "axes"});
            info->channels.push_back(read_channel(entry));
        }
    } else if (field.has("channels")) {
        field.at("channels").fail("is only for an NVR (an IPC is its own one channel, -1)");
    }
    spec.info = std::move(info);
    return std::make_shared<FleetCamera>(std::move(spec));
}

Fleet read_fleet(const json &root) {
    const Field file(root, "");
    file.object({"devices"});
    const std::vector<Field> entries = file.member("devices").array(0, std::numeric_limits<std::size_t>::max());
    Fleet fleet;
    for (const Field &entry : entries) {
        if (const auto earlier = fleet.add(read_camera(entry))) {
            entry.fail("has the address and port of devices[" + std::to_string(*earlier) + "]");
        }
    }
    return fleet;
}

// Empties the tree leaves first. The library's destructor flattens nested
// containers into a vector it allocates, inside a destructor, where memory
// running out would end the process; an emptied tree gives it nothing to
// flatten.
void dismantle(json &root) {
    std::vector<json *> containers{&root}; // parents before their children
    for (std::size_t i = 0; i < containers.size(); ++i) {
        for (json &child : *containers[i]) {
            if (child.is_structured() && !child.empty()) containers.push_back(&child);
        }
    }
    for (auto it = containers.rbegin(); it != containers.rend(); ++it) (*it)->clear();
}

// Where a syntax error is, as a text editor counts (both from 1).
std::string position_of(std::string_view text, std::size_t byte) {
    const std::string_view before = text.substr(0, std::min(byte > 0 ? byte - 1 : 0, text.size()));
    const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    const std::size_t line_start = before.rfind('\n');
    const std::size_t column = before.size() - (line_start == std::string_view::npos ? 0 : line_start + 1) + 1;
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// Follows a parse up to where it fails, to tell which field the failure is
// in: the parser's own exception says only what went wrong.
class FailureLocator final : public nlohmann::json_sax<json> {
public:
    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t) override { return value(); }
    bool number_unsigned(number_unsigned_t) override { return value(); }
    bool number_float(number_float_t, const string_t &) override { return value(); }
    bool string(string_t &) override { return value(); }
    bool binary(binary_t &) override { return value(); }
    bool start_object(std::size_t) override { return open(false); }
    bool key(string_t &name) override {
        levels_.back().key = name;
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(true); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t position, const std::string &, const nlohmann::detail::exception &) override {
        std::string path;
        for (const Level &level : levels_) {
            if (level.array) {
                path += "[" + std::to_string(level.items) + "]";
            } else if (level.key) {
                path = member_path(path, *level.key);
            }
        }
        field_ = path.empty() ? "the file" : path;
        position_ = position;
        return false;
    }

    const std::string &field() const { return field_; }
    std::size_t position() const { return position_; }

private:
    struct Level {
        bool array;
        std::size_t items = 0;          // an array's entries read so far
        std::optional<std::string> key; // an object's member being read
    };

    bool open(bool array) {
        levels_.push_back(Level{array, 0, std::nullopt});
        return true;
    }
    bool close() {
        levels_.pop_back();
        return value();
    }
    bool value() {
        if (!levels_.empty() && levels_.back().array) ++levels_.back().items;
        return true;
    }

    std::vector<Level> levels_;
    std::string field_ = "the file";
    std::size_t position_ = 0;
};

} // namespace

std::string printable(std::string_view text) {
    // Unicode's own line breaks in UTF-8: NEL, LINE SEPARATOR, PARAGRAPH SEPARATOR.
    static constexpr std::string_view kLineBreaks[] = {"\xc2\x85", "\xe2\x80\xa8", "\xe2\x80\xa9"};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        std::size_t escape = byte < 0x20 || byte == 0x7F ? 1 : 0; // bytes to escape from i on
        for (std::string_view code : kLineBreaks) {
            if (text.substr(i, code.size()) == code) escape = code.size();
        }
        if (escape == 0) out += text[i++];
        for (; escape > 0; --escape, ++i) {
            const auto escaped = static_cast<unsigned char>(text[i]);
            out += {'\\', 'x', kHex[escaped >> 4], kHex[escaped & 0xF]};
        }
    }
    return out;
}

FleetParse parse_fleet(std::string_view text) {
    FleetParse result;
    json root;
    try {
        root = json::parse(text.begin(), text.end());
    } catch (const json::parse_error &error) {
        // Its own message quotes the text it stopped at, which may be a password.
        result.error = "not valid JSON (syntax error at " + position_of(text, error.byte) + ")";
        return result;
    } catch (const json::exception &) {
        // A number beyond what a double holds (1e400): the one failure
        // besides syntax, and it sits in a field that can be named.
        FailureLocator locator;
        json::sax_parse(text.begin(), text.end(), &locator);
        result.error = locator.field() + ": is a number out of range (at " + position_of(text, locator.position()) + ")";
        return result;
    }
    try {
        result.fleet = read_fleet(root);
    } catch (const FleetError &error) {
        result.error = error.what();
    }
    dismantle(root);
    return result;
}

} // namespace qzsim
