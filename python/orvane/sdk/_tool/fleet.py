"""``fleet``: the simulated SDK's devices, as a table or as JSON."""

import argparse
import json

from .common import fleet


def run(args: argparse.Namespace) -> int:
    devices = fleet()
    if args.json:
        # Everything but the credentials: the user name helps with --user, the password stays out.
        print(json.dumps([{
            "address": d.address, "port": d.port, "model": d.model, "type": d.type.name, "alias": d.alias,
            "user": d.user, "capabilities": list(d.capabilities), "channels": [list(c) for c in d.channels],
        } for d in devices], indent=2))
        return 0
    rows = [("ADDRESS", "MODEL", "TYPE", "ALIAS", "CAN")]
    for d in devices:
        can = ", ".join(d.capabilities) or "-"
        if d.channels:
            can += "; channels " + "; ".join("%d: %s" % (n, ", ".join(c) or "-") for n, c in enumerate(d.channels))
        rows.append((d.endpoint, d.model, d.type.name, d.alias, can))
    widths = [max(len(row[i]) for row in rows) for i in range(4)]
    for row in rows:
        print("  ".join(cell.ljust(width) for cell, width in zip(row, widths)) + "  " + row[4])
    return 0
