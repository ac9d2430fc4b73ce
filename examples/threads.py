"""Several devices at once, each from a thread of its own with its own session."""

import threading

from orvane.sdk.client import SDKError, Session, SimulatedDevice, simulated_fleet

printing = threading.Lock()


def visit(entry: SimulatedDevice) -> None:
    with Session() as session, session.device(entry.address, entry.port) as device:
        try:
            device.login(entry.user, entry.password).result(10)
            device.connect().result(10)
            line = "%s is %r, video port %d" % (device, device.info.alias, device.video_port().result(10))
        except SDKError as error:
            line = str(error)
    with printing:
        print(line)


threads = [threading.Thread(target=visit, args=(entry,)) for entry in simulated_fleet()]
for thread in threads:
    thread.start()
for thread in threads:
    thread.join()
