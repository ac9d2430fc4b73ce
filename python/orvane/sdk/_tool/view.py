"""``view``: the live view of a channel in the browser, until Ctrl-C."""

import argparse
import html
import ipaddress
import os
import pathlib
import sys
import tempfile
import time
import webbrowser

from ..client import Quality
from .common import SLICE, UsageError, connected, credentials, wait
from .liveview import LiveView

SAYS = {"live": "the picture is live", "offline": "no picture", "error": "no picture", "ended": "the stream ended"}


def page_opener(url: str) -> str:
    """A file only this user can read that sends the browser on to `url`:
    the browser's command line, which other users can read, then holds no token."""
    handle, path = tempfile.mkstemp(prefix="orvane-view-", suffix=".html")
    with os.fdopen(handle, "w") as f:
        f.write('<!DOCTYPE html><meta charset="utf-8"><meta http-equiv="refresh" content="0;url=%s">'
                '<a href="%s">the live view</a>' % (html.escape(url), html.escape(url)))
    return path


def _say(status: str, message: str) -> None:
    sys.stderr.write("live view: %s%s\n" % (SAYS.get(status, status), ": " + message if message else ""))
    sys.stderr.flush()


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
    opener = None
    with connected(args, (user, password)) as device, device.player() as player:
        def relogin() -> None:
            wait(device.login(user, password), args.timeout, "log-in to %s" % device)

        with LiveView(device, player, args.channel, Quality[args.quality.upper()], os.path.abspath(args.out),
                      relogin, args.timeout, bind, on_status=_say) as view:
            print("live view of %s: %s" % (device, view.url))
            print("Ctrl-C ends it")
            sys.stdout.flush()
            try:
                if args.open:
                    opener = page_opener(view.url)
                    webbrowser.open(pathlib.Path(opener).as_uri())
                while True:
                    time.sleep(SLICE)
            finally:
                if opener is not None:
                    os.remove(opener)
