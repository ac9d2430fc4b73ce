"""The fleet, all devices at once, with asyncio.

The layer's futures are awaited through asyncio.wrap_future."""

import asyncio
import sys

from orvane.sdk.client import SDKError, Session, SimulatedDevice, simulated_fleet


async def visit(session: Session, entry: SimulatedDevice) -> str:
    with session.device(entry.address, entry.port) as device:
        try:
            await asyncio.wrap_future(device.login(entry.user, entry.password))
            await asyncio.wrap_future(device.connect())
            port = await asyncio.wrap_future(device.video_port())
            return "%s is %r, video port %d" % (device, device.info.alias, port)
        except SDKError as error:
            return str(error)


async def main() -> None:
    with Session() as session:
        for line in await asyncio.gather(*(visit(session, entry) for entry in simulated_fleet())):
            print(line)


if sys.version_info >= (3, 7):
    asyncio.run(main())
else:  # CPython 3.6 has no asyncio.run
    asyncio.get_event_loop().run_until_complete(main())
