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
code there: futures are resolved, and so their done-callbacks run, on one
thread of the layer's, in the order the answers arrived; frames are copied in
the SDK's callback and wait in a bounded buffer for the consumer's thread.
A slow done-callback delays the futures behind it but never the SDK. A
done-callback must not wait for another future of this layer (it would wait
for its own thread).

The app context belongs to the process: the first :class:`Session` starts it,
the last one to end stops it, and any thread may hold one.
"""

from ._codes import (ClosedError, Code, DeviceType, ErrorCode, ListType, PlaybackEvent, PlayResult, Quality,
                     RecordResult, SDKError, SnapshotResult)
from ._devices import Capabilities, Device, DeviceInfo, Session
from ._players import Frame, Player, Recording, RecordingResult, Stream

__all__ = [
    "Code", "ErrorCode", "PlayResult", "RecordResult", "Quality", "SnapshotResult", "PlaybackEvent",
    "DeviceType", "ListType", "SDKError", "ClosedError", "Session", "Device", "DeviceInfo", "Capabilities",
    "Player", "Stream", "Frame", "Recording", "RecordingResult",
]

# The names live here for their users (reprs, tracebacks, pickles), wherever
# they are defined.
for _name in __all__:
    globals()[_name].__module__ = __name__
del _name
