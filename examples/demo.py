"""Demonstration against the simulated SDK: runs the examples beside this
file one after the other: first the binding itself (QZOpenNative and
NetcamProxy, callbacks and all), then short programs of their own on the
layer orvane.sdk.client: the fleet tour, a PTZ patrol, a preview with a
snapshot and a recording, a playback with pause and seek, then the fleet
from several threads and with asyncio."""

import ast
import os
import runpy
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = ["binding_tour", "fleet_tour", "ptz_patrol", "preview_record", "playback", "threads", "asyncio_tour"]


def main() -> None:
    sys.path.insert(0, HERE)
    for name in EXAMPLES:
        path = os.path.join(HERE, name + ".py")
        with open(path) as f:
            doc = ast.get_docstring(ast.parse(f.read())) or ""
        print("== %s: %s" % (name, doc.splitlines()[0]))
        runpy.run_path(path, run_name="__main__")


if __name__ == "__main__":
    main()
