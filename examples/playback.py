"""Plays back a minute of recordings from an hour ago, pausing and seeking."""

import time

from orvane.sdk.client import PlaybackEvent, Session, simulated_fleet

start = int(time.time()) // 60 * 60 - 3600
with Session() as session:
    entry = next(d for d in simulated_fleet() if "ptz" in d.capabilities)
    with session.device(entry.address, entry.port) as camera:
        camera.login(entry.user, entry.password).result(10)
        with camera.player() as player:
            stream = player.playback(0, start, start + 60, PlaybackEvent.TIMING)
            stream.started.result(10)
            player.pause().result(10)
            print("paused; seeking to the last two seconds")
            player.seek(start + 58)
            player.resume()
            times = sorted({frame.stream_time - start for frame in stream if frame.stream_time})
            print("seconds shown after the seek: %s" % times[-2:])
            print("ended: %s" % stream.ended.result(10).name)
