#!/usr/bin/env bash
# Type-checks the Pythonic layer, the command-line tool and the examples with mypy, against the
# staged package in <build>/python (the first argument, else build/python).
set -euo pipefail
source "$(dirname "$0")/lib/settings.sh"
source "$(dirname "$0")/lib/packages.sh"
settings
ensure_packages python3-mypy
stage=${1:-$ROOT/build/python}
echo "== mypy (client layer and examples)"
MYPYPATH="$stage:$ROOT/examples" "$PYTHON" -m mypy --no-incremental --cache-dir=/dev/null \
  --ignore-missing-imports --follow-imports=silent --check-untyped-defs --disallow-untyped-defs --warn-unused-ignores \
  "$stage/orvane/sdk/client" "$stage/orvane/sdk/_fleet.py" "$stage/orvane/sdk/__main__.py" "$stage"/orvane/sdk/_tool/*.py \
  "$ROOT"/examples/*.py
