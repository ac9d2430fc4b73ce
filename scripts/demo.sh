#!/usr/bin/env bash
# Builds the modules and the simulated SDK from nothing and runs the
# demonstration program against the simulator; installs only the Debian
# packages that needs.
set -euo pipefail
source "$(dirname "$0")/lib/settings.sh"
source "$(dirname "$0")/lib/packages.sh"
source "$(dirname "$0")/lib/builds.sh"
source "$(dirname "$0")/lib/runs.sh"
settings
ensure_packages
build_for_demo
echo "== demonstration"
demonstration "$ROOT/build/python" "" "$PYTHON"
