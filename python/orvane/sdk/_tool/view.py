"""``view``: the live view of a channel in the browser, until Ctrl-C."""

import argparse
import ipaddress
import os
import sys
import time
import webbrowser

from ..client import Quality
from .common import SLICE, UsageError, connected, credentials, wait
from .liveview import LiveView


def run(args: argparse.Namespace) -> int:
    bind = args.bind or "127.0.0.1"
    try:
        if ipaddress.ip_address(bind).is_unspecified:
            raise UsageError("--bind takes the address of one interface, not %s: the page is served at the "
                             "address it names only" % bind)
    except ValueError:
        raise UsageError("--bind takes an IP address, not %r" % bind)
    if not os.path.isdir(args.out):
        raise UsageError("--out names no folder: %s" % args.out)
    user, password = credentials(args)
    with connected(args, (user, password)) as device, device.player() as player:
        def relogin() -> None:
            wait(device.login(user, password), args.timeout, "log-in to %s" % device)

        with LiveView(device, player, args.channel, Quality[args.quality.upper()], os.path.abspath(args.out),
                      relogin, args.timeout, bind) as view:
            print("live view of %s: %s" % (device, view.url))
            print("Ctrl-C ends it")
            sys.stdout.flush()
            if args.open:
                webbrowser.open(view.url)
            while True:
                time.sleep(SLICE)
