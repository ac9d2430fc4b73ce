"""Logs in to every device of the fleet and prints what each one is."""

from orvane.sdk.client import SDKError, Session, simulated_fleet

with Session() as session:
    for entry in simulated_fleet():
        with session.device(entry.address, entry.port) as device:
            try:
                device.login(entry.user, entry.password).result(10)
                device.connect().result(10)
            except SDKError as error:
                print("%s: %s" % (device, error))
                continue
            info = device.info
            print("%s: %s %r, model %s, software %s, hardware %s, video port %s" % (
                device, info.type.name, info.alias, info.model, info.software_version,
                info.hardware_version, info.video_port))
            print("  supports: %s" % ", ".join(info.capabilities().names()))
