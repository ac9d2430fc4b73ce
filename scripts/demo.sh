#!/usr/bin/env bash
# Builds the project from nothing and runs the demonstration program against
# the simulated SDK.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
ensure_packages
build "$ROOT/build"
echo "== demonstration"
demonstration "$ROOT/build/python" "" "$PYTHON"
