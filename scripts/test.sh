#!/usr/bin/env bash
# Builds the project from nothing and runs every test: the C++ tests and the
# Python suite, then both again on a build with AddressSanitizer and
# UndefinedBehaviorSanitizer, whose modules can also be made to fail an
# allocation (QZ_FAULT_INJECTION).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
ensure_packages

run_suites() {
  local dir=$1
  shift
  echo "== C++ tests ($dir)"
  ASAN_OPTIONS=detect_leaks=1 ctest --test-dir "$dir" --output-on-failure -j "$(nproc)"
  echo "== Python tests ($dir)"
  env QZ_STAGE_DIR="$dir/python" "$@" "$PYTHON" -m pytest -q -p no:cacheprovider "$ROOT/tests"
}

build "$ROOT/build"
run_suites "$ROOT/build"
build "$ROOT/build-sanitize" -DQZ_SANITIZE=ON -DQZ_FAULT_INJECTION=ON
# shellcheck disable=SC2046
run_suites "$ROOT/build-sanitize" $(sanitizer_env)
echo "== all tests passed"
