#!/usr/bin/env bash
# Builds the project from nothing and runs every test: the C++ tests, the
# Python suite and the demonstration on Debian's CPython (then the tests
# again on a build with AddressSanitizer and UndefinedBehaviorSanitizer, whose
# modules can also be made to fail an allocation: QZ_FAULT_INJECTION), on
# Linux CPython 3.6, and, cross-built with mingw-w64, on the 64-bit Windows
# CPython 3.6 under wine. Prints the counts of each run at the end.
#
# QZ_PYTHON36_SUITES=0 leaves out the Python suite on both CPython 3.6 (the
# demonstration still runs on them).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
# The browser of the live view's test, for the tests only (not the demonstration).
ensure_packages chromium chromium-driver python3-selenium
require_python36_kits
python36_suites=${QZ_PYTHON36_SUITES:-1}

cpp_tests() {
  ASAN_OPTIONS=detect_leaks=1 ctest --test-dir "$1" --output-on-failure -j "$(nproc)"
}

logs="$ROOT/build/logs"
mkdir -p "$logs"

build "$ROOT/build"
record "C++ tests, Linux" "$logs/cpp.log" cpp_tests "$ROOT/build"
record "Python suite, Linux CPython 3.11" "$logs/python.log" python_suite "$ROOT/build/python" "" "$PYTHON"
record "mypy: the client layer and the examples" "$logs/check-client.log" \
  bash "$ROOT/scripts/check_client.sh" "$ROOT/build/python"
record "demonstration, Linux CPython 3.11" "$logs/demo.log" \
  demonstration "$ROOT/build/python" "" "$PYTHON"

build "$ROOT/build-sanitize" -DQZ_SANITIZE=ON -DQZ_FAULT_INJECTION=ON
record "C++ tests, Linux, sanitized" "$logs/cpp-sanitize.log" cpp_tests "$ROOT/build-sanitize"
# shellcheck disable=SC2046
record "Python suite, Linux CPython 3.11, sanitized" "$logs/python-sanitize.log" \
  python_suite "$ROOT/build-sanitize/python" "" "$PYTHON" $(sanitizer_env)

# The modules for CPython 3.6 beside the simulator; its C++ tests ran above.
PYTHON=$PYTHON36 build "$ROOT/build-py36" -DQZ_BUILD_TESTS=OFF
if [ "$python36_suites" != 0 ]; then
  record "Python suite, Linux CPython 3.6" "$logs/python36.log" run_python36_suite "$ROOT/build-py36/python"
fi
record "demonstration, Linux CPython 3.6" "$logs/demo36.log" \
  demonstration "$ROOT/build-py36/python" "" "$PYTHON36"

record "package: pip installs, cmake --install, stubs" "$logs/package.log" bash "$ROOT/scripts/check_package.sh"

build_windows "$ROOT/build-windows"
record "DLL imports, Windows" "$logs/imports-windows.log" check_windows_imports "$ROOT/build-windows/python"
record "C++ tests, Windows (wine)" "$logs/cpp-windows.log" with_wine cpp_tests "$ROOT/build-windows"
if [ "$python36_suites" != 0 ]; then
  record "Python suite, Windows CPython 3.6 (wine)" "$logs/python-windows.log" \
    run_windows_python_suite "$ROOT/build-windows/python"
  record "recordings of the Windows run, ffprobe on Linux" "$logs/recordings-windows.log" \
    check_windows_recordings "$ROOT/build-windows"
fi
record "demonstration, Windows CPython 3.6 (wine)" "$logs/demo-windows.log" \
  demonstration "$ROOT/build-windows/python" "Z:" "$WPY36" PYTHONDONTWRITEBYTECODE=1

echo "== results"
printf '   %s\n' "${RESULTS[@]}"
[ "$python36_suites" != 0 ] || echo "   (the Python suite on CPython 3.6 was left out: QZ_PYTHON36_SUITES=0)"
if [ "$FAILURES" -ne 0 ]; then
  echo "== $FAILURES of the runs above failed"
  exit 1
fi
echo "== all tests passed"
