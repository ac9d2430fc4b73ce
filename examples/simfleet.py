"""The simulated SDK's fleet, credentials included, for the examples: read
from the file the simulator reads (QZSIM_FLEET, else fleet.json beside it)."""

import json
import os
from typing import Any, Dict, List

from orvane.sdk import QZOpenNative as native


def devices() -> List[Dict[str, Any]]:
    path = os.environ.get("QZSIM_FLEET") or os.path.join(native.__DLL_DIR__, "fleet.json")
    with open(path) as f:
        return list(json.load(f)["devices"])


def dome() -> Dict[str, Any]:
    """The first camera with pan, tilt and zoom."""
    return next(d for d in devices() if d.get("capabilities", {}).get("ptz"))
