"""The command line of ``python -m orvane.sdk`` and its exit statuses:

0. success;
1. a failure of the SDK, the device or a file, or no SDK library: one line
   on standard error saying what failed and what to do;
2. a command line that cannot work (argparse's own status for usage errors);
130. stopped by Ctrl-C, 143 by SIGTERM (Ctrl-Break on Windows), after
   everything was closed.

The layer is imported only once the command line is read, so that
``--help`` works also where the SDK library does not load."""

import argparse
import concurrent.futures
import importlib
import logging
import signal
import sys
from typing import Any, Dict, List, Optional

from .common import DEFAULT_USER, PASSWORD_VARIABLE, Failure, Terminated, UsageError, parse_address

PROG = "python -m orvane.sdk"

# What to do about a failure, by the name of its code.
ADVICE = {
    "IPC_EC_PERMISSION": "check the user name (--user) and the password",
    "IPC_EC_NET_ERROR": "check that the device is on and reachable at that address and port",
    "IPC_EC_TIMEOUT": "the device did not answer in time; check that it is reachable, or raise --timeout",
    "IPC_EC_NOT_SUPPORTED": "the device (or this channel) cannot do that; `info` lists what it supports",
    "IPC_EC_RVAL": "a value is outside what the device accepts: check the channel and the numbers",
    "IPC_EC_DEV_NOT_FOUND": "the SDK has no such device; check the address",
    "IPC_EC_REJECTED": "the device refused it in its present state; try again",
    "IPC_EC_GENERAL": "the SDK failed; --verbose shows its requests and answers",
    "QZPLAYER_PLAY_DEVICE_OFFLINE": "the device went offline; check its network",
    "QZPLAYER_PLAY_INVALID_CHANNEL": "the device has no such channel; `info --channels N` lists them",
    "QZPLAYER_RECORD_TOO_SHORT": "record at least a second (--seconds)",
    "QZPLAYER_RECORD_FULL_DISK": "free some disk space, or record elsewhere (-o)",
    "QZPLAYER_RECORD_IO_ERROR": "check that the file's folder exists and can be written",
    "QZPLAYER_SNAPSHOT_FAIL": "check that the file's folder exists and can be written",
}
GENERAL_ADVICE = "--verbose shows the SDK's requests and answers"


def _parser() -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser(
        prog=PROG, description="Look at a camera through the SDK: list the simulated fleet, read what a device "
        "reports, save a snapshot, record a clip, turn the motors, or watch the live view in a browser.",
        epilog="The password comes from the environment variable %s, or is asked for on a terminal; it is never "
        "taken from the command line. --simulated takes the simulated fleet's credentials." % PASSWORD_VARIABLE)
    commands = parser.add_subparsers(dest="command", metavar="COMMAND")
    commands.required = True  # not a keyword argument before 3.7

    common = _device_options(address=False)
    device = _device_options()
    video = argparse.ArgumentParser(add_help=False)
    video.add_argument("--channel", type=int, default=0, help="the video channel (default: 0)")
    video.add_argument("--quality", choices=["vga", "hd"], default="hd", type=str.lower,
                       help="vga (sub stream) or hd (main stream; the default)")

    sub = commands.add_parser("fleet", parents=[common], help="the simulated SDK's devices",
                              description="The devices of the simulated SDK: address, port, model, type, alias "
                              "and what each can do (never the passwords).")
    sub.add_argument("--json", action="store_true", help="as JSON")

    sub = commands.add_parser("info", parents=[device], help="what a device reports",
                              description="Logs in, connects and prints what the device reports.")
    sub.add_argument("--channels", type=_count, default=0, metavar="N",
                     help="also the capabilities of channels 0..N-1 (the SDK reports no channel count)")
    sub.add_argument("--json", action="store_true", help="as JSON")

    sub = commands.add_parser("snapshot", parents=[device, video], help="save a JPEG of the live video",
                              description="Previews the channel and saves its latest picture.")
    sub.add_argument("-o", "--output", required=True, metavar="FILE", help="the JPEG file to write")

    sub = commands.add_parser("record", parents=[device, video], help="record the live video to an AVI file",
                              description="Records the channel's live video. Ctrl-C (or SIGTERM) ends the "
                              "recording early, still as a complete file.")
    sub.add_argument("-o", "--output", required=True, metavar="FILE", help="the AVI file to write")
    sub.add_argument("--seconds", type=_seconds, required=True, metavar="N", help="how long to record")

    sub = commands.add_parser("ptz", parents=[device, _ptz_options()], help="turn and zoom a camera",
                              description="Sends one motor request and waits until the motors are still.")
    actions = sub.add_subparsers(dest="action", metavar="ACTION")
    actions.required = True
    # The options also after the action (ptz ADDRESS move-to 90 30 --no-wait),
    # without defaults there, which would undo those given before it.
    late = [_device_options(address=False, late=True), _ptz_options(late=True)]
    move = actions.add_parser("move-to", parents=late, help="pan and tilt to the given degrees")
    move.add_argument("pan", type=int)
    move.add_argument("tilt", type=int)
    move = actions.add_parser("move-by", parents=late, help="pan and tilt by the given degrees")
    move.add_argument("pan", type=int)
    move.add_argument("tilt", type=int)
    move = actions.add_parser("step", parents=late, help="one step towards DIRECTION, in degrees 0-359 (0: pan clockwise, "
                              "90: tilt clockwise, 180, 270 the other ways)")
    move.add_argument("direction", type=int)
    move = actions.add_parser("zoom", parents=late, help="zoom in or out until the end of the range, or stop zooming")
    move.add_argument("direction", choices=["in", "out", "stop"])
    move = actions.add_parser("zoom-to", parents=late, help="zoom to SHARE of the zoom range: 0 the lowest level, 1 the highest")
    move.add_argument("share", type=int)
    actions.add_parser("stop", parents=late, help="stop every motor where it is")
    actions.add_parser("status", parents=late, help="moving or still (with --simulated also where the simulator's motors are)")

    sub = commands.add_parser("view", parents=[device, video], help="the live view in a browser",
                              description="Serves a page with the live video, the device's facts, PTZ buttons, "
                              "snapshot and recording, on the loopback interface, at an address with a random "
                              "token. Ctrl-C ends it.")
    sub.add_argument("--out", default=".", metavar="DIR",
                     help="the folder for its snapshots and recordings (default: the current one)")
    sub.add_argument("--open", action="store_true", help="also open the page in the browser")
    sub.add_argument("--bind", metavar="ADDRESS",
                     help="serve on this address instead of 127.0.0.1 (the token and the Host check still hold)")
    return parser


def _device_options(address: bool = True, late: bool = False) -> argparse.ArgumentParser:
    """The options of every command (--verbose) and, with `address`, those of
    a device command; `late`: no defaults, for a repeat after a subcommand."""
    options = argparse.ArgumentParser(add_help=False)
    default = (lambda value: argparse.SUPPRESS) if late else (lambda value: value)
    options.add_argument("--verbose", action="store_true", default=default(False),
                         help="show the layer's DEBUG log on standard error")
    if address:
        options.add_argument("address", type=parse_address, metavar="ADDRESS[:PORT]",
                             help="the device, e.g. 192.0.2.10, camera.example:8000 or [2001:db8::30]:8080 (port 80 "
                             "unless given)")
    if address or late:
        options.add_argument("--user", default=default(None),
                             help="the user name to log in with (default: %s)" % DEFAULT_USER)
        options.add_argument("--simulated", action="store_true", default=default(False),
                             help="a device of the simulated SDK: its credentials come from the simulator's fleet")
        options.add_argument("--timeout", type=_seconds, default=default(10.0), metavar="SECONDS",
                             help="how long to wait for each answer of the device (default: 10)")
    return options


def _ptz_options(late: bool = False) -> argparse.ArgumentParser:
    options = argparse.ArgumentParser(add_help=False)
    options.add_argument("--channel", type=int, default=argparse.SUPPRESS if late else -1,
                         help="-1 the camera itself (the default), 0 or more a recorder's channel")
    options.add_argument("--no-wait", action="store_true", default=argparse.SUPPRESS if late else False,
                         help="return once the device has taken the request")
    return options


def _seconds(text: str) -> float:
    try:
        value = float(text)
    except ValueError:
        value = -1.0
    if not 0 < value < 1e9:
        raise argparse.ArgumentTypeError("%r is not a positive number of seconds" % text)
    return value


def _count(text: str) -> int:
    if not text.isdigit() or int(text) > 64:
        raise argparse.ArgumentTypeError("%r is not a count from 0 to 64" % text)
    return int(text)


def _refuse_password_argument(parser: argparse.ArgumentParser, argv: List[str]) -> None:
    for arg in argv:
        if arg == "--" or not arg.startswith("--"):
            continue
        name = arg[2:].split("=", 1)[0]
        if len(name) >= 3 and "password".startswith(name) or name in ("pass", "passwd", "pwd"):
            parser.error("a password is never taken on the command line, where other users can read it: set the "
                         "environment variable %s, or run the command on a terminal to be asked" % PASSWORD_VARIABLE)


def _stop_on_terminate() -> None:
    """SIGTERM (and Windows' Ctrl-Break) stop the command as Ctrl-C does."""
    def stop(signum: int, frame: Any) -> None:
        signal.signal(signum, signal.SIG_IGN)  # the clean-up runs once, uninterrupted
        raise Terminated(signum)
    for name in ("SIGTERM", "SIGBREAK"):
        number = getattr(signal, name, None)
        if number is not None:
            signal.signal(number, stop)


def _fail(message: str) -> int:
    sys.stderr.write("%s: error: %s\n" % (PROG, message))
    return 1


def main(argv: Optional[List[str]] = None) -> int:
    argv = sys.argv[1:] if argv is None else argv
    parser = _parser()
    _refuse_password_argument(parser, argv)
    args = parser.parse_args(argv)
    if args.verbose:
        logging.basicConfig(format="%(asctime)s %(threadName)s %(name)s: %(message)s")
        logging.getLogger("orvane.sdk").setLevel(logging.DEBUG)
    _stop_on_terminate()
    try:
        try:
            client = importlib.import_module("orvane.sdk.client")
        except (ImportError, OSError) as error:
            return _fail("the SDK library does not load (%s); put QZOpenSDK_C beside the package in orvane/dll, "
                         "or build the package with its simulator" % error)
        command = importlib.import_module("orvane.sdk._tool." + args.command)
        try:
            return int(command.run(args))
        except UsageError as error:
            parser.error(str(error))
        except Failure as error:
            return _fail(str(error))
        except client.SDKError as error:
            return _fail("%s: %s" % (error, ADVICE.get(error.name or "", GENERAL_ADVICE)))
        except concurrent.futures.TimeoutError as error:
            return _fail("%s: check that the device is reachable, or raise --timeout" % (error or "timed out"))
        except OSError as error:
            return _fail(str(error))
    except KeyboardInterrupt:
        sys.stderr.write("%s: stopped (Ctrl-C)\n" % PROG)
        return 130
    except Terminated as stop:
        sys.stderr.write("%s: stopped (signal %d)\n" % (PROG, stop.signum))
        return 128 + stop.signum
    return 0
