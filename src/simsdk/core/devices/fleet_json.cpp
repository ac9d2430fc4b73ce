#include "core/devices/fleet_json.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "QZOpenSDK_C.h"
#include "core/devices/address_check.h"

namespace orvane::sim {

namespace {

using nlohmann::json;

constexpr std::size_t kMaxChannels = 64;
constexpr int32_t kMaxDegrees = 360;
constexpr int32_t kMaxZoomLevel = 10000;
constexpr int32_t kMaxSpeed = 100000;

// Arrays and objects inside one another, the file's own object counting as
// the first; a good file needs 7.
constexpr std::size_t kMaxNesting = 64;
// Values in one device entry, containers included; a good one holds at
// most about 1,400 (an NVR of 64 channels with motors).
constexpr std::size_t kMaxEntryValues = 10000;

// What a message shows of a path: its first and last steps, each key cut to
// a few bytes, so that one line stays short whatever the file holds.
constexpr std::size_t kShownKeyBytes = 40;
constexpr std::size_t kShownStepsBefore = 3;
constexpr std::size_t kShownStepsAfter = 4;

// A key is the file's text: it goes into a message escaped, so that it
// cannot break the message's one line, and cut short at a character's
// start.
std::string shown_key(std::string_view key) {
    if (key.size() <= kShownKeyBytes)
        return printable(key);
    std::size_t cut = kShownKeyBytes;
    while (cut > 0 && (static_cast<unsigned char>(key[cut]) & 0xC0) == 0x80)
        --cut;
    return printable(key.substr(0, cut)) + "...";
}

std::string member_path(const std::string &path, std::string_view key) {
    const std::string name = shown_key(key);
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
        if (!value_.is_object())
            fail("must be an object");
        for (const auto &member : value_.items()) {
            if (std::none_of(allowed.begin(), allowed.end(), [&](const char *name) { return member.key() == name; })) {
                at(member.key()).fail("is not a field of the format");
            }
        }
    }

    bool has(const char *name) const { return value_.contains(name); }

    Field at(const std::string &name) const { return Field(value_.at(name), member_path(path_, name)); }

    Field member(const char *name) const {
        if (!has(name))
            Field(value_, member_path(path_, name)).fail("is missing");
        return at(name);
    }

    std::vector<Field> array(std::size_t min_size, std::size_t max_size) const {
        if (!value_.is_array())
            fail("must be an array");
        if (value_.size() < min_size || value_.size() > max_size) {
            fail("must have " + std::to_string(min_size) + " to " + std::to_string(max_size) + " entries");
        }
        std::vector<Field> items;
        for (std::size_t i = 0; i < value_.size(); ++i)
            items.emplace_back(value_[i], path_ + "[" + std::to_string(i) + "]");
        return items;
    }

    // Text is handed out NUL-terminated, so a NUL inside would cut it short.
    std::string text() const {
        if (!value_.is_string())
            fail("must be a string");
        const auto &text = value_.get_ref<const std::string &>();
        if (text.find('\0') != std::string::npos)
            fail("must not contain a NUL character");
        return text;
    }

    std::string non_empty_text() const {
        std::string result = text();
        if (result.empty())
            fail("must not be empty");
        return result;
    }

    int32_t integer(int32_t min, int32_t max) const {
        const std::string range = "must be a whole number from " + std::to_string(min) + " to " + std::to_string(max);
        if (!value_.is_number_integer())
            fail(range);
        if (value_.is_number_unsigned() && value_.get<uint64_t>() > static_cast<uint64_t>(max))
            fail(range);
        const int64_t number = value_.get<int64_t>();
        if (number < min || number > max)
            fail(range);
        return static_cast<int32_t>(number);
    }

    bool boolean() const {
        if (!value_.is_boolean())
            fail("must be true or false");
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
    if (axis.max < axis.min)
        field.at("max").fail("must not be below min");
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
    if (channel.ptz && !channel.motor)
        capabilities.at("ptz").fail("needs motor: a zoom comes with pan and tilt motors");
    if (!channel.motor) {
        if (field.has("axes"))
            field.at("axes").fail("is only for a channel with motors");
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
    if (type == "ipc")
        return IPC_DEV_TYPE_IPC;
    if (type == "nvr")
        return IPC_DEV_TYPE_NVR;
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

// Empties the tree leaves first, allocating nothing. The library's
// destructor flattens a non-empty container into a vector it allocates,
// inside a destructor, where memory running out would end the process; an
// emptied tree gives it nothing to flatten. The recursion is as deep as the
// nesting, which the reader bounds.
void dismantle(json &value) noexcept {
    if (!value.is_structured())
        return;
    for (json &child : value)
        dismantle(child);
    value.clear();
}

// Where a syntax error is, as a text editor counts (both from 1).
std::string position_of(std::string_view text, std::size_t byte) {
    const std::string_view before = text.substr(0, std::min(byte > 0 ? byte - 1 : 0, text.size()));
    const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    const std::size_t line_start = before.rfind('\n');
    const std::size_t column = before.size() - (line_start == std::string_view::npos ? 0 : line_start + 1) + 1;
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// The byte count up to and with the first bracket that opens level `level`
// of `text`, whose beginning the parser has accepted as JSON.
std::size_t opening_of_level(std::string_view text, std::size_t level) {
    std::size_t open = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++open == level)
                return i + 1;
        } else if (c == ']' || c == '}') {
            --open;
        }
    }
    return text.size();
}

// Reads the file in one pass, as the parser reports it, so that nothing is
// built for the whole file: each device entry becomes a tree of its own, is
// read into a camera and let go, and the rest is looked at only as far as a
// message needs. Problems are kept as they come and the one reported is the
// one a reader of the whole tree would meet first: a syntax error, a number
// beyond a double or too deep a nesting (wherever it is), then the file's
// own fields (an unknown one, in key order, before "devices"), then the
// first wrong device.
class FleetReader final : public nlohmann::json_sax<json> {
public:
    explicit FleetReader(std::string_view text) : text_(text) {}
    ~FleetReader() override { drop_entry(); }

    bool null() override {
        return value([](Builder &b) { return b.null(); });
    }
    bool boolean(bool v) override {
        return value([v](Builder &b) { return b.boolean(v); });
    }
    bool number_integer(number_integer_t v) override {
        return value([v](Builder &b) { return b.number_integer(v); });
    }
    bool number_unsigned(number_unsigned_t v) override {
        return value([v](Builder &b) { return b.number_unsigned(v); });
    }
    bool number_float(number_float_t v, const string_t &text) override {
        return value([v, &text](Builder &b) { return b.number_float(v, text); });
    }
    bool string(string_t &v) override {
        return value([&v](Builder &b) { return b.string(v); });
    }
    bool binary(binary_t &v) override {
        return value([&v](Builder &b) { return b.binary(v); });
    }
    bool start_object(std::size_t size) override {
        return open(false, [size](Builder &b) { return b.start_object(size); });
    }
    bool start_array(std::size_t size) override {
        return open(true, [size](Builder &b) { return b.start_array(size); });
    }
    bool key(string_t &name) override {
        levels_.back().key = name;
        levels_.back().has_key = true;
        if (levels_.size() == 1)
            root_key(name);
        return !builder_ || builder_->key(name);
    }
    bool end_object() override {
        return close([](Builder &b) { return b.end_object(); });
    }
    bool end_array() override {
        return close([](Builder &b) { return b.end_array(); });
    }
    bool parse_error(std::size_t position, const std::string &, const nlohmann::detail::exception &error) override {
        const std::string at = position_of(text_, position);
        if (dynamic_cast<const nlohmann::detail::out_of_range *>(&error) != nullptr) {
            // A number beyond what a double holds (1e400): the one failure
            // besides syntax, and it sits in a field that can be named.
            stop(path() + ": is a number out of range (at " + at + ")");
        } else {
            // The parser's own message quotes the text it stopped at, which may be a password.
            stop("not valid JSON (syntax error at " + at + ")");
        }
        return false;
    }

    // The fleet, or the problem to report.
    FleetParse result() {
        FleetParse parsed;
        if (!stopped_.empty()) {
            parsed.error = stopped_;
        } else if (!root_is_object_) {
            parsed.error = "the file: must be an object";
        } else if (unknown_root_key_) {
            parsed.error = member_path("", *unknown_root_key_) + ": is not a field of the format";
        } else if (!has_devices_) {
            parsed.error = "devices: is missing";
        } else if (!devices_is_array_) {
            parsed.error = "devices: must be an array";
        } else if (!device_error_.empty()) {
            parsed.error = device_error_;
        } else {
            parsed.fleet = std::move(fleet_);
        }
        return parsed;
    }

private:
    using Builder = nlohmann::detail::json_sax_dom_parser<json>;

    struct Level {
        bool array = false;
        std::size_t items = 0; // an array's entries read so far
        std::string key;       // an object's member being read
        bool has_key = false;
    };

    // Inside "devices", an array that is the file's own object's member.
    bool in_devices() const { return levels_.size() == 2 && levels_[1].array && devices_level_; }

    // The path of what is being read, built once: its first and last steps.
    std::string path() const {
        std::vector<const Level *> steps;
        for (const Level &level : levels_) {
            if (level.array || level.has_key)
                steps.push_back(&level);
        }
        if (steps.empty())
            return "the file";
        std::string shown;
        bool first = true;
        const auto add = [&shown, &first](const Level &level) {
            if (level.array) {
                shown += "[" + std::to_string(level.items) + "]";
            } else {
                shown += (first ? "" : ".") + shown_key(level.key);
            }
            first = false;
        };
        const std::size_t hidden = steps.size() > kShownStepsBefore + kShownStepsAfter
                                       ? steps.size() - kShownStepsBefore - kShownStepsAfter
                                       : 0;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            if (hidden > 0 && i == kShownStepsBefore) {
                shown += "...(" + std::to_string(hidden) + " more)...";
                first = true;
                i += hidden - 1;
                continue;
            }
            add(*steps[i]);
        }
        return shown;
    }

    void stop(std::string problem) {
        stopped_ = std::move(problem);
        drop_entry();
    }

    void root_key(const std::string &name) {
        devices_level_ = false;
        if (name != "devices") {
            if (!unknown_root_key_ || name < *unknown_root_key_)
                unknown_root_key_ = name;
            return;
        }
        // A member named twice counts with its last value, as in a tree.
        has_devices_ = true;
        devices_is_array_ = false;
        devices_level_ = true;
        fleet_ = Fleet();
        device_error_.clear();
        drop_entry();
    }

    // A value starts where the parser is: at the top, as a member of the
    // file's object, or as a device entry.
    void starting(bool array, bool object) {
        if (levels_.empty()) {
            root_is_object_ = object;
        } else if (levels_.size() == 1 && devices_level_) {
            devices_is_array_ = array;
            if (!array)
                devices_level_ = false;
        } else if (in_devices() && device_error_.empty()) {
            entry_ = json();
            builder_.emplace(entry_, true);
            entry_values_ = 0;
        }
    }

    // Hands an event to the device entry being built; `counted` for a value
    // or a container's start.
    template <class Event> bool forward(Event &&event, bool counted = true) {
        if (!builder_)
            return true;
        if (counted && ++entry_values_ > kMaxEntryValues) {
            device_error_ = path_of_entry() + ": holds more than " + std::to_string(kMaxEntryValues) +
                            " values, more than a device entry can";
            drop_entry();
            return true;
        }
        return event(*builder_);
    }

    std::string path_of_entry() const { return "devices[" + std::to_string(levels_[1].items) + "]"; }

    template <class Event> bool value(Event &&event) {
        starting(false, false);
        const bool entry = in_devices();
        const bool ok = forward(event);
        if (entry)
            finish_entry();
        count_item();
        return ok;
    }

    template <class Event> bool open(bool array, Event &&event) {
        if (levels_.size() == kMaxNesting) {
            stop(path() + ": is nested deeper than " + std::to_string(kMaxNesting) + " levels (at " +
                 position_of(text_, opening_of_level(text_, kMaxNesting + 1)) + ")");
            return false;
        }
        starting(array, !array);
        const bool ok = forward(event);
        levels_.emplace_back();
        levels_.back().array = array;
        return ok;
    }

    template <class Event> bool close(Event &&event) {
        const bool ok = forward(event, false);
        levels_.pop_back();
        if (in_devices())
            finish_entry();
        if (levels_.size() == 1)
            devices_level_ = false;
        count_item();
        return ok;
    }

    void count_item() {
        if (!levels_.empty() && levels_.back().array)
            ++levels_.back().items;
    }

    // A device entry read whole: into a camera, or its problem.
    void finish_entry() {
        if (!builder_)
            return;
        builder_.reset();
        const Field field(entry_, path_of_entry());
        try {
            if (const auto earlier = fleet_.add(read_camera(field))) {
                field.fail("has the address and port of devices[" + std::to_string(*earlier) + "]");
            }
        } catch (const FleetError &error) {
            device_error_ = error.what();
        }
        drop_entry();
    }

    void drop_entry() {
        builder_.reset();
        dismantle(entry_);
        entry_ = json();
    }

    std::string_view text_;
    std::vector<Level> levels_;
    std::string stopped_; // a problem that ends the reading

    bool root_is_object_ = false;
    std::optional<std::string> unknown_root_key_; // the first in key order
    bool has_devices_ = false;
    bool devices_is_array_ = false;
    bool devices_level_ = false; // the value of "devices" is being read

    Fleet fleet_;
    std::string device_error_; // the first wrong device's problem
    json entry_;               // the device entry being read
    std::optional<Builder> builder_;
    std::size_t entry_values_ = 0;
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
            if (text.substr(i, code.size()) == code)
                escape = code.size();
        }
        if (escape == 0)
            out += text[i++];
        for (; escape > 0; --escape, ++i) {
            const auto escaped = static_cast<unsigned char>(text[i]);
            out += {'\\', 'x', kHex[escaped >> 4], kHex[escaped & 0xF]};
        }
    }
    return out;
}

FleetParse parse_fleet(std::string_view text) {
    FleetReader reader(text);
    json::sax_parse(text.begin(), text.end(), &reader);
    return reader.result();
}

} // namespace orvane::sim
