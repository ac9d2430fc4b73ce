// The simulated cameras that device contexts reach by address and port: what
// each camera is (read from the fleet file, then fixed) and what it is doing
// (online or not, its motors). Guarded by the simulator lock.
#ifndef QZSIM_CORE_DEVICES_FLEET_H
#define QZSIM_CORE_DEVICES_FLEET_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/devices/motion.h"

namespace orvane::sim {

struct ChannelSpec {
    bool motor = false;
    bool ptz = false; // has a zoom besides its pan and tilt motors
    bool calibrate = false;
    bool lens_mask = false;
    bool manual_alarm = false;
    AxisSpec pan;  // degrees; used when `motor`
    AxisSpec tilt; // degrees; used when `motor`
    AxisSpec zoom; // zoom levels; used when `ptz`
};

// What a camera tells a connected device context about itself.
struct CameraInfo {
    int32_t type = 0; // IPC_DEV_TYPE_IPC or IPC_DEV_TYPE_NVR
    std::string alias;
    std::string model;
    std::string software_version;
    std::string hardware_version;
    int32_t video_port = 0;
    ChannelSpec self;                  // channel -1: the camera, or the recorder itself
    std::vector<ChannelSpec> channels; // an NVR's channels 0..N-1; none for an IPC

    // Null for a channel the camera does not have.
    const ChannelSpec *channel(int32_t id) const;
};

struct CameraSpec {
    std::string address;
    int32_t port = 0;
    std::string user;
    std::string password; // compared, never shown
    std::shared_ptr<const CameraInfo> info;
};

// The motors of one channel, moving over time.
struct ChannelMotors {
    Axis pan;
    Axis tilt;
    Axis zoom;
};

struct FleetCamera {
    explicit FleetCamera(CameraSpec spec);

    const CameraSpec spec;
    bool online = true; // QZSim_SetDeviceOnline
    // Counts the times the camera dropped every log-in session: a session
    // is live while it carries the camera's current count.
    uint64_t session_epoch = 0;

    // Null for a channel the camera does not have.
    ChannelMotors *motors(int32_t channel);

private:
    std::vector<ChannelMotors> motors_; // channel -1 first
};

// The cameras of one load of the fleet file, indexed by address and port:
// every request looks its camera up, under the simulator lock, however large
// the fleet.
class Fleet {
public:
    using Cameras = std::vector<std::shared_ptr<FleetCamera>>;

    // Adds the camera, unless one at its address and port is there already:
    // then nothing is added and that one's position is returned.
    std::optional<std::size_t> add(std::shared_ptr<FleetCamera> camera);

    // Null when no camera answers at `address`:`port`.
    std::shared_ptr<FleetCamera> find(std::string_view address, int32_t port) const;

    std::size_t size() const { return cameras_.size(); }
    Cameras::const_iterator begin() const { return cameras_.begin(); }
    Cameras::const_iterator end() const { return cameras_.end(); }

private:
    struct Key {
        std::string_view address; // the camera's own text, which lives as long as the camera
        int32_t port;
        bool operator==(const Key &other) const { return port == other.port && address == other.address; }
    };
    struct KeyHash {
        std::size_t operator()(const Key &key) const {
            return std::hash<std::string_view>()(key.address) * 31 + static_cast<std::size_t>(key.port);
        }
    };

    Cameras cameras_;
    std::unordered_map<Key, std::size_t, KeyHash> index_; // into cameras_
};

// Null when no camera of `fleet` answers at `address`:`port`.
std::shared_ptr<FleetCamera> find_fleet_camera(const Fleet &fleet, const char *address, int32_t port);

} // namespace orvane::sim

#endif
