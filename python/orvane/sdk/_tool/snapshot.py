"""``snapshot``: previews a channel and saves its latest picture as a JPEG."""

import argparse
import os

from ..client import Quality
from .common import connected, wait


def run(args: argparse.Namespace) -> int:
    with connected(args) as device, device.player() as player:
        stream = player.preview(args.channel, Quality[args.quality.upper()])
        stream.get(args.timeout)  # a snapshot is of a frame the player has shown
        path = wait(player.snapshot(args.output), args.timeout, "snapshot")
    print("%s: %d bytes" % (path, os.path.getsize(path)))
    return 0
