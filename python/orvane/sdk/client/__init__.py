"""A Pythonic layer over the binding ``QZOpenNative``.

The binding is C-level: answers come through callbacks, failures are negative
numbers, texts are addresses and frames an address and a length. This module
turns that into what Python programs expect:

- :class:`SDKError` carries the failed code with its constant's name, and the
  code families are ``IntEnum`` classes built from the binding's constants;
- requests return :class:`concurrent.futures.Future` objects that the SDK's
  answer resolves;
- device attributes are ``str``, ``bool`` and ``int`` properties;
- a :class:`Player` gives frames as ``bytes`` with their times, snapshots and
  recordings as futures, and cleans up when its ``with`` block ends.

::

    from orvane.sdk.client import Quality, Session

    with Session() as session, session.device("192.0.2.10", 80) as dome:
        dome.login(user, password).result()
        dome.connect().result()
        print(dome.info.alias, dome.info.model)
        dome.move_to(90, 30).result()
        with dome.player() as player:
            stream = player.preview(0, Quality.VGA)
            for frame in stream:
                print(len(frame.data), frame.stream_time)
                break
            print(player.snapshot("/tmp/shot.jpg").result())

With asyncio, wrap a future for the running loop::

    await asyncio.wrap_future(dome.login(user, password))

Threads. The SDK answers on threads of its own. This layer never runs program
code there: a future is resolved on the thread that delivers its answer, so
that ``result()`` wakes at once, but its done-callbacks run on one thread of
the layer's (``orvane-client``), in the order they became due, also those
added to a future that is done already; frames are copied in the SDK's
callback and wait in a bounded buffer for the consumer's thread. A slow
done-callback delays the done-callbacks behind it but never the SDK nor the
futures themselves: a later future may be resolved while an earlier
done-callback still runs.

The app context belongs to the process: the first :class:`Session` starts it,
the last one to end stops it, and any thread may hold one.

Time limits. Every request of a session's devices fails with
:class:`SDKTimeoutError` (an :class:`SDKError` with the code
``IPC_EC_TIMEOUT`` and a :class:`concurrent.futures.TimeoutError`) when no
answer came within the session's `timeout` (30 seconds unless the session
says otherwise; None for no limit); a request's own `timeout` argument
overrides it, and an answer that comes later is dropped.

Closing. Use ``with`` blocks. A session, device or player that nobody
references any more is closed anyway, with a :class:`ResourceWarning` as for
an unclosed file (a device keeps its session open, a player its device, a
stream or recording its player). A close interrupted by Ctrl-C is finished by
the next ``close()`` or at exit. When the interpreter exits, normally, by
``sys.exit`` or by an uncaught exception, what is still open is finished in
this order: recordings (so that their files are complete), streams, players,
devices, the app context; the exit waits for that 10 seconds at most. A
process ended by a signal (SIGTERM, SIGKILL) or by ``os._exit`` skips this, and
its recordings stay incomplete; the layer installs no signal handler.

fork() (POSIX). A child starts as if the layer had never been started, as
the SDK does: a new :class:`Session` there starts the app context afresh. The
objects the child inherited raise :class:`ClosedError` in it (their handles
belong to the parent's SDK); closing them there fails their requests and
futures still in flight with ``IPC_EC_CANCELED`` and never touches the
parent's devices or files.
"""

from ._codes import (ClosedError, Code, DeviceType, ErrorCode, ListType, PlaybackEvent, PlayResult, Quality,
                     RecordResult, SDKError, SDKTimeoutError, SnapshotResult)
from ._devices import Capabilities, Device, DeviceInfo, Session
from ._players import Frame, Player, Recording, RecordingResult, Stream
from ._runtime import SESSION_TIMEOUT
from .._fleet import SimulatedDevice, simulated_fleet  # the fleet of the simulated SDK

__all__ = [
    "Code", "ErrorCode", "PlayResult", "RecordResult", "Quality", "SnapshotResult", "PlaybackEvent",
    "DeviceType", "ListType", "SDKError", "ClosedError", "SDKTimeoutError", "SESSION_TIMEOUT", "Session",
    "Device", "DeviceInfo", "Capabilities", "Player", "Stream", "Frame", "Recording", "RecordingResult",
    "SimulatedDevice", "simulated_fleet",
]

# The names live here for their users (reprs, tracebacks, pickles), wherever
# they are defined.
for _name in __all__:
    if isinstance(globals()[_name], type):
        globals()[_name].__module__ = __name__
del _name
