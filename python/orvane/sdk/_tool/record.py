"""``record``: records a channel's live video to an AVI file for a number of
seconds, with a progress line on a terminal. Ctrl-C or SIGTERM end it early,
still as a complete file."""

import argparse
import os
import sys
import time
from typing import Optional, TextIO

from ..client import Quality, SDKError
from .common import SLICE, Terminated, connected, is_terminal, wait


class Progress(object):
    """One line on a terminal, rewritten in place; nothing when redirected."""

    def __init__(self, out: TextIO) -> None:
        self._out = out
        self._shown = 0
        self.enabled = is_terminal(out)

    def show(self, text: str) -> None:
        if self.enabled:
            self._out.write("\r" + text.ljust(self._shown))
            self._out.flush()
            self._shown = len(text)

    def end(self) -> None:
        if self._shown:
            self._out.write("\n")
            self._out.flush()
            self._shown = 0


def _size(path: str) -> str:
    try:
        size = os.path.getsize(path)
    except OSError:
        size = 0
    return "%.1f MB" % (size / 1e6) if size >= 100000 else "%d kB" % (size // 1000)


def run(args: argparse.Namespace) -> int:
    progress = Progress(sys.stderr)
    stopped = None  # type: Optional[BaseException]
    with connected(args) as device, device.player() as player:
        stream = player.preview(args.channel, Quality[args.quality.upper()])
        wait(stream.started, args.timeout, "start of the preview")
        recording = player.record(args.output)
        began = time.monotonic()
        try:
            while stream.active:
                elapsed = time.monotonic() - began
                if elapsed >= args.seconds:
                    break
                progress.show("%s: %.1f / %g s, %d frames, %s" % (
                    recording.path, elapsed, args.seconds, recording.frames, _size(recording.path)))
                time.sleep(min(SLICE, args.seconds - elapsed))
        except (KeyboardInterrupt, Terminated) as stop:
            stopped = stop  # end the file cleanly first, then stop as asked
        finally:
            progress.end()
        try:
            done = recording.stop(args.timeout)
        except SDKError as error:
            if stopped is None:
                raise
            sys.stderr.write("no recording kept: %s\n" % error)  # stopped before a second: the SDK keeps none
            raise stopped
    print("%s: %d s, %d frames%s" % (done.path, done.duration, done.frames, " (stopped early)" if stopped else ""))
    if stopped is not None:
        raise stopped
    return 0
