"""``python -m orvane.sdk``: look at a camera from the command line.

``python -m orvane.sdk --help`` lists the commands (fleet, info, snapshot,
record, ptz, view); each takes ``--help``."""

import sys

from ._tool.cli import main

if __name__ == "__main__":
    sys.exit(main())
