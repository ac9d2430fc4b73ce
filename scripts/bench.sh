#!/usr/bin/env bash
# Builds the project and prints the benchmark figures: instructions per call
# against the ctypes floor, what a close costs against the requests in flight
# elsewhere, memory over a long run of requests, and a stress run of threads,
# callbacks and players.
set -euo pipefail
source "$(dirname "$0")/lib/settings.sh"
source "$(dirname "$0")/lib/packages.sh"
source "$(dirname "$0")/lib/builds.sh"
settings
ensure_packages valgrind
build_for_demo
for bench in "$ROOT"/benchmarks/bench_*.py; do
  echo "== $(basename "$bench")"
  PYTHONPATH="$ROOT/build/python" "$PYTHON" "$bench"
done
