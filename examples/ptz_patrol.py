"""Drives a PTZ camera through a patrol, waiting for each move to end."""

from orvane.sdk.client import Session, simulated_fleet

PATROL = [(0, 0), (90, 30), (-90, 30), (45, -10)]

with Session() as session:
    entry = next(d for d in simulated_fleet() if "ptz" in d.capabilities)
    with session.device(entry.address, entry.port) as camera:
        camera.login(entry.user, entry.password).result(10)
        for pan, tilt in PATROL:
            camera.move_to(pan, tilt).result(10)
            camera.wait_still(timeout=30)
            print("at pan %d, tilt %d" % (pan, tilt))
        camera.zoom_to(1).result(10)
        camera.wait_still(timeout=30)
        print("zoomed in all the way")
