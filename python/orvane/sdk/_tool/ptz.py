"""``ptz``: one motor request, then (unless --no-wait) waiting until the
motors are still; ``status`` tells whether they move."""

import argparse
from typing import Any, Callable, Dict

from .common import connected, wait
from .simulated import motor_position

# Each action as the device request it sends.
ACTIONS = {
    "move-to": lambda device, a: device.move_to(a.pan, a.tilt, a.channel),
    "move-by": lambda device, a: device.move_by(a.pan, a.tilt, a.channel),
    "step": lambda device, a: device.move_step(a.direction, a.channel),
    "zoom": lambda device, a: (device.stop_moving(a.channel) if a.direction == "stop"
                               else device.zoom(1 if a.direction == "in" else -1, a.channel)),
    "zoom-to": lambda device, a: device.zoom_to(a.share, a.channel),
    "stop": lambda device, a: device.stop_moving(a.channel),
}  # type: Dict[str, Callable[[Any, argparse.Namespace], Any]]

# The bits of a motor status.
MOTORS = ((1, "pan"), (2, "tilt"), (4, "zoom"))


def run(args: argparse.Namespace) -> int:
    with connected(args) as device:
        if args.action == "status":
            moving = wait(device.motor_status(args.channel), args.timeout, "motor status")
            print("moving (%s)" % ", ".join(name for bit, name in MOTORS if moving & bit) if moving else "still")
        else:
            wait(ACTIONS[args.action](device, args), args.timeout, args.action + " request")
            if args.no_wait:
                print("sent")
            else:
                device.wait_still(args.channel, timeout=max(60.0, args.timeout))
                print("still")
        if args.simulated:
            position = motor_position(args.address, args.channel)
            print("simulator: %s" % ("pan %d, tilt %d, zoom %d" % position if position else "no position"))
    return 0
