// How a simulated motor moves. A position is never stored as it changes: an
// axis keeps where its last command started, where it goes and when, and
// works out where it is at any moment. No task ticks, so a motor costs
// nothing while it moves and stops exactly at its target.
#ifndef QZSIM_CORE_DEVICES_MOTION_H
#define QZSIM_CORE_DEVICES_MOTION_H

#include <cstdint>
#include <optional>

#include "core/runtime/scheduler.h"

namespace orvane::sim {

// A motor's range, in whole units (degrees, or zoom levels), and its speed
// in units per second.
struct AxisSpec {
    int32_t min = 0;
    int32_t max = 0;
    int32_t speed = 1;
};

class Axis {
public:
    Axis() = default;
    // At rest at 0, or at the end of the range nearest to it.
    explicit Axis(AxisSpec spec);

    int32_t position(Clock::time_point now) const;
    bool moving(Clock::time_point now) const { return position(now) != target_; }

    // Heads for `target`, clamped to the range, from where it is at `now`.
    void move_to(int64_t target, Clock::time_point now);
    void stop(Clock::time_point now) { move_to(position(now), now); }

    const AxisSpec &spec() const { return spec_; }

private:
    AxisSpec spec_;
    int32_t from_ = 0;
    int32_t target_ = 0;
    Clock::time_point start_{};
};

// Degrees a step of SDKReqMotorMoveStep turns each motor it moves.
inline constexpr int32_t kStepDegrees = 5;

// Which way a step moves pan and tilt: +1 clockwise (increasing angle), -1
// counter-clockwise, 0 not at all.
struct StepDirection {
    int pan;
    int tilt;
};

// The step of direction `degrees` (0..359; nullopt outside): the direction's
// horizontal and vertical components, so 0 pans clockwise only, 1-89 pans
// and tilts clockwise, 90 tilts clockwise only, and so on round the circle.
std::optional<StepDirection> step_direction(int32_t degrees);

} // namespace orvane::sim

#endif
