#include "core/devices/motion.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace orvane::sim {

namespace {

constexpr int64_t kMicrosPerSecond = 1000000;

int32_t clamp_to(const AxisSpec &spec, int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, spec.min, spec.max));
}

} // namespace

Axis::Axis(AxisSpec spec) : spec_(spec), from_(clamp_to(spec, 0)), target_(from_) {}

int32_t Axis::position(Clock::time_point now) const {
    const int64_t distance = std::llabs(static_cast<int64_t>(target_) - from_);
    if (distance == 0 || now <= start_)
        return from_;
    const int64_t elapsed = std::chrono::duration_cast<std::chrono::microseconds>(now - start_).count();
    // Compared before multiplying: an axis that arrived long ago must not overflow.
    const int64_t travel_time = (distance * kMicrosPerSecond + spec_.speed - 1) / spec_.speed;
    if (elapsed >= travel_time)
        return target_;
    const int64_t travelled = elapsed * spec_.speed / kMicrosPerSecond;
    return static_cast<int32_t>(target_ > from_ ? from_ + travelled : from_ - travelled);
}

void Axis::move_to(int64_t target, Clock::time_point now) {
    from_ = position(now);
    target_ = clamp_to(spec_, target);
    start_ = now;
}

std::optional<StepDirection> step_direction(int32_t degrees) {
    if (degrees < 0 || degrees > 359)
        return std::nullopt;
    // The signs of the direction's cosine and sine, without rounding errors.
    const int pan = degrees == 90 || degrees == 270 ? 0 : (degrees < 90 || degrees > 270 ? 1 : -1);
    const int tilt = degrees == 0 || degrees == 180 ? 0 : (degrees < 180 ? 1 : -1);
    return StepDirection{pan, tilt};
}

} // namespace orvane::sim
