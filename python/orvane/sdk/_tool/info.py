"""``info``: logs in, connects and prints what the device reports."""

import argparse
import json

from .common import connected


def run(args: argparse.Namespace) -> int:
    with connected(args) as device:
        info = device.info
        facts = [
            ("device", str(device)), ("alias", info.alias), ("model", info.model), ("type", info.type.name),
            ("software version", info.software_version), ("hardware version", info.hardware_version),
            ("video port", info.video_port), ("capabilities", info.capabilities().names()),
        ]
        # The SDK reports no channel count: the user says how many to ask about.
        facts += [("channel %d" % n, info.capabilities(n).names()) for n in range(args.channels)]
    if args.json:
        print(json.dumps(dict(facts), indent=2))
        return 0
    width = max(len(name) for name, _ in facts)
    for name, value in facts:
        if isinstance(value, list):
            value = ", ".join(value) or "none"
        print("%s  %s" % (name.ljust(width), "-" if value is None else value))
    return 0
