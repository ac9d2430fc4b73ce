// SDK exports: motor requests, answered by the motors of a channel of the
// camera the device is logged in to.
#include <cstdint>
#include <initializer_list>

#include "QZSim.h"
#include "core/calls/export_call.h"
#include "core/devices/motion.h"
#include "core/requests/camera_requests.h"
#include "core/requests/requests.h"
#include "exports/export_helpers.h"

using namespace orvane::sim;

namespace {

// What a request needs of its channel beyond existing.
enum class Needs { motor, zoom };

// `act(ChannelMotors &, Clock::time_point now)` gives the outcome. It goes
// into the request (which allocates) inside the export's boundary.
template <class MotorAct>
int32_t motor_request(ExportId id, void *device, SDKReqCallback callback, void *context,
                      std::initializer_list<int64_t> ints, int32_t channel, Needs needs, MotorAct act) {
    CallArgs args = request_args(device, callback, context);
    // The numbers follow device, callback and context in the order the export lists them. They are
    // added before the request is made, so a channel that turns out not to exist is still among
    // the arguments.
    for (int64_t value : ints)
        args.num(value);
    return run_export<int32_t>(id, args, [&] {
        // Channel, needs and act are captured by value because the request keeps this act, while
        // the locals of motor_request end with the call. A capture by reference would dangle.
        SessionAct on_channel = [channel, needs, act = std::move(act)](Device &, FleetCamera &camera) {
            const ChannelSpec *spec = camera.spec.info->channel(channel);
            // An unknown channel is a bad value, IPC_EC_RVAL, and has to be ruled out before the
            // spec's flags are read.
            if (spec == nullptr)
                return failure(IPC_EC_RVAL);
            // Zoom needs both flags. A channel with motor set and ptz clear accepts pan and tilt
            // moves but answers zoom requests with IPC_EC_NOT_SUPPORTED.
            if (!spec->motor || (needs == Needs::zoom && !spec->ptz))
                return failure(IPC_EC_NOT_SUPPORTED);
            // The clock is read when the act runs, not when the export was called, so a move
            // starts from where the axis is after any latency. The dereference relies on the motor
            // check above.
            return act(*camera.motors(channel), Clock::now());
        };
        return start_session_request(id, device, callback, context, std::move(on_channel));
    });
}

// Each moving axis adds its own bit: pan and zoom moving together give QZSIM_MOTOR_PAN_MOVING |
// QZSIM_MOTOR_ZOOM_MOVING, and a channel at rest gives 0.
int32_t moving_bits(const ChannelMotors &motors, Clock::time_point now) {
    return (motors.pan.moving(now) ? QZSIM_MOTOR_PAN_MOVING : 0) |
           (motors.tilt.moving(now) ? QZSIM_MOTOR_TILT_MOVING : 0) |
           (motors.zoom.moving(now) ? QZSIM_MOTOR_ZOOM_MOVING : 0);
}

// The delta counts from where the axis is now, not from the target of a move still under way. An
// axis passing 10 on its way to 50, turned by 5, is sent to 15. The 64-bit delta makes the sum
// 64-bit, so a large int32_t coordinate cannot overflow it.
void turn_by(Axis &axis, int64_t delta, Clock::time_point now) { axis.move_to(axis.position(now) + delta, now); }

// Zoom targets are the ends of the range: wide (out, 0) or tele (in, 1).
Outcome zoom_towards(Axis &zoom, bool in, Clock::time_point now) {
    // The ends come from the axis's own spec, so the caller's 0 or 1 selects an end and is not
    // itself a position.
    zoom.move_to(in ? zoom.spec().max : zoom.spec().min, now);
    return kAnswerOk;
}

} // namespace

extern "C" {

QZ_API int32_t SDKReqMotorStatus(void *pDevHandle, SDKReqCallback pCallback, void *pContext, int32_t iChannelID) {
    return motor_request(ExportId::SDKReqMotorStatus, pDevHandle, pCallback, pContext, {iChannelID}, iChannelID,
                         Needs::motor, [](ChannelMotors &motors, Clock::time_point now) {
                             // The bits travel as the value of a successful outcome, so even 0,
                             // nothing moving, comes with IPC_EC_OK.
                             return Outcome{IPC_EC_OK, moving_bits(motors, now)};
                         });
}

QZ_API int32_t SDKReqMotorMoveBy(void *pDevHandle, SDKReqCallback pCallback, void *pContext, int32_t iXCoord,
                                 int32_t iYCoord, int32_t iChannelID) {
    return motor_request(ExportId::SDKReqMotorMoveBy, pDevHandle, pCallback, pContext, {iXCoord, iYCoord, iChannelID},
                         iChannelID, Needs::motor, [iXCoord, iYCoord](ChannelMotors &motors, Clock::time_point now) {
                             // Both axes share one `now`, so their moves are reckoned from the
                             // same instant. A coordinate of 0 still calls move_to with the
                             // current position, which replaces the target of an earlier move.
                             turn_by(motors.pan, iXCoord, now);
                             turn_by(motors.tilt, iYCoord, now);
                             return kAnswerOk;
                         });
}

QZ_API int32_t SDKReqMotorMoveTo(void *pDevHandle, SDKReqCallback pCallback, void *pContext, int32_t iXCoord,
                                 int32_t iYCoord, int32_t iChannelID) {
    return motor_request(ExportId::SDKReqMotorMoveTo, pDevHandle, pCallback, pContext, {iXCoord, iYCoord, iChannelID},
                         iChannelID, Needs::motor, [iXCoord, iYCoord](ChannelMotors &motors, Clock::time_point now) {
                             // The coordinates are targets in themselves, so repeating the request
                             // asks for the same place, while repeating SDKReqMotorMoveBy goes
                             // further each time.
                             motors.pan.move_to(iXCoord, now);
                             motors.tilt.move_to(iYCoord, now);
                             return kAnswerOk;
                         });
}

QZ_API int32_t SDKReqMotorMoveStep(void *pDevHandle, SDKReqCallback pCallback, void *pContext, int32_t iDirection,
                                   int32_t iChannelID) {
    return motor_request(ExportId::SDKReqMotorMoveStep, pDevHandle, pCallback, pContext, {iDirection, iChannelID},
                         iChannelID, Needs::motor, [iDirection](ChannelMotors &motors, Clock::time_point now) {
                             const auto step = step_direction(iDirection);
                             // The direction is checked within the act, after the channel checks,
                             // so a bad direction on a missing channel is reported as the
                             // channel's fault.
                             if (!step)
                                 return failure(IPC_EC_RVAL);
                             // An axis the direction leaves alone goes on with what it was doing.
                             if (step->pan != 0)
                                 turn_by(motors.pan, step->pan * kStepDegrees, now);
                             // Tested apart from pan, so a direction that sets both moves both.
                             // With pan -1 and tilt 0, pan is sent kStepDegrees below its present
                             // position and tilt is not touched.
                             if (step->tilt != 0)
                                 turn_by(motors.tilt, step->tilt * kStepDegrees, now);
                             return kAnswerOk;
                         });
}

QZ_API int32_t SDKReqMotorMoveStop(void *pDevHandle, SDKReqCallback pCallback, void *pContext, int32_t iChannelID) {
    return motor_request(ExportId::SDKReqMotorMoveStop, pDevHandle, pCallback, pContext, {iChannelID}, iChannelID,
                         Needs::motor, [](ChannelMotors &motors, Clock::time_point now) {
                             // Stops zoom too, although the request asks for Needs::motor alone,
                             // so one call halts the three axes whichever request set them going.
                             motors.pan.stop(now);
                             motors.tilt.stop(now);
                             motors.zoom.stop(now);
                             return kAnswerOk;
                         });
}

QZ_API int32_t SDKReqMotorMoveZoom(void *pDevHandle, SDKReqCallback pCallback, void *pContext, int32_t iDirection,
                                   int32_t iChannelID) {
    return motor_request(ExportId::SDKReqMotorMoveZoom, pDevHandle, pCallback, pContext, {iDirection, iChannelID},
                         iChannelID, Needs::zoom, [iDirection](ChannelMotors &motors, Clock::time_point now) {
                             // 1 zooms in to the axis maximum and -1 out to its minimum. Any other
                             // value, 0 included, is refused before the axis is touched.
                             if (iDirection != 1 && iDirection != -1)
                                 return failure(IPC_EC_RVAL);
                             return zoom_towards(motors.zoom, iDirection == 1, now);
                         });
}

QZ_API int32_t SDKReqMotorMoveZoomTo(void *pDevHandle, SDKReqCallback pCallback, void *pContext, int32_t fMultiple,
                                     int32_t iChannelID) {
    return motor_request(ExportId::SDKReqMotorMoveZoomTo, pDevHandle, pCallback, pContext, {fMultiple, iChannelID},
                         iChannelID, Needs::zoom, [fMultiple](ChannelMotors &motors, Clock::time_point now) {
                             // Takes 0 and 1 where SDKReqMotorMoveZoom takes -1 and 1: 0 here does
                             // what -1 does there. A value such as 2 gives IPC_EC_RVAL, as there
                             // are no targets between or beyond the ends.
                             if (fMultiple != 0 && fMultiple != 1)
                                 return failure(IPC_EC_RVAL);
                             return zoom_towards(motors.zoom, fMultiple == 1, now);
                         });
}

} // extern "C"
