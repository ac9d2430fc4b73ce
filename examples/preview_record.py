"""Previews a camera, saves a snapshot and records two seconds of video."""

import os
import sys
import tempfile

from orvane.sdk.client import Quality, Session, simulated_fleet

out = sys.argv[1] if len(sys.argv) > 1 else tempfile.mkdtemp(prefix="orvane-")
with Session() as session:
    entry = next(d for d in simulated_fleet() if "ptz" in d.capabilities)
    with session.device(entry.address, entry.port) as camera:
        camera.login(entry.user, entry.password).result(10)
        with camera.player() as player:
            stream = player.preview(0, Quality.VGA)
            first = next(iter(stream))
            print("first frame: %d bytes, %s" % (len(first.data), Quality(first.quality).name))
            print("snapshot:", player.snapshot(os.path.join(out, "snapshot.jpg")).result(10))
            recording = player.record(os.path.join(out, "clip.avi"))
            for frame in stream:
                if frame.received - first.received > 2.5:
                    break
            done = recording.stop()
            print("recorded %s: %d s, %d frames, %s" % (done.path, done.duration, done.frames, done.reason.name))
            print("frames dropped while we were busy: %d" % stream.dropped)
