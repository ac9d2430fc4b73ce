#!/usr/bin/env bash
# Builds the project from nothing and runs every test: the C++ tests, the
# Python suite and the demonstration on Debian's CPython (then the tests
# again on a build with AddressSanitizer and UndefinedBehaviorSanitizer, whose
# modules can also be made to fail an allocation: QZ_FAULT_INJECTION), and the
# C++ tests of the cross build for 64-bit Windows under wine; then makes the
# wheels (scripts/wheels.sh) from those build folders, checks that a second
# Windows build gives the same bytes, and installs them as users do, with
# pip: on the 64-bit Windows CPython 3.6 under wine, and in fresh virtual
# environments of Linux CPython 3.6 and Debian's CPython, running the Python
# suite and the demonstration on each installed package, and both routes
# (with the simulator, and the maker's files put in place by hand); last the
# package checks (scripts/check_package.sh), which build from the sdist.
# Prints the counts of each run at the end.
#
# QZ_PYTHON36_SUITES=0 leaves out the Python suite on both CPython 3.6 (the
# demonstration still runs on them).
set -euo pipefail
source "$(dirname "$0")/lib/settings.sh"
source "$(dirname "$0")/lib/packages.sh"
source "$(dirname "$0")/lib/builds.sh"
source "$(dirname "$0")/lib/windows.sh"
source "$(dirname "$0")/lib/runs.sh"
source "$(dirname "$0")/lib/wheels.sh"
source "$(dirname "$0")/lib/installs.sh"
settings
# The Windows CPython runs under wine in a wine prefix of the build tree's own.
WPY36_PREFIX=$(wine_prefix)
export WPY36_PREFIX
# The browser of the live view's test is for the tests only (not the demonstration).
ensure_packages "${TEST_PACKAGES[@]}" "${WINDOWS_BUILD_PACKAGES[@]}" "${WINE_PACKAGES[@]}" "${WHEEL_PACKAGES[@]}" \
  chromium chromium-driver python3-selenium
require_python36_kits
python36_suites=${QZ_PYTHON36_SUITES:-1}

cpp_tests() {
  ASAN_OPTIONS=detect_leaks=1 ctest --test-dir "$1" --output-on-failure -j "$(nproc)"
}

logs="$ROOT/build/logs"
mkdir -p "$logs"

debian=$(python_version "$PYTHON")
build_main
record "C++ format: scripts/check_format.sh" "$logs/format.log" bash "$ROOT/scripts/check_format.sh"
record "C++ tests, Linux" "$logs/cpp.log" cpp_tests "$ROOT/build"
record "Python suite, Linux CPython $debian" "$logs/python.log" python_suite "$ROOT/build/python" "" "$PYTHON"
record "mypy: the client layer and the examples" "$logs/check-client.log" \
  bash "$ROOT/scripts/check_client.sh" "$ROOT/build/python"
record "demonstration, Linux CPython $debian" "$logs/demo.log" \
  demonstration "$ROOT/build/python" "" "$PYTHON"

build "$ROOT/build-sanitize" -DQZ_SANITIZE=ON -DQZ_FAULT_INJECTION=ON
record "C++ tests, Linux, sanitized" "$logs/cpp-sanitize.log" cpp_tests "$ROOT/build-sanitize"
# shellcheck disable=SC2046
record "Python suite, Linux CPython $debian, sanitized" "$logs/python-sanitize.log" \
  python_suite "$ROOT/build-sanitize/python" "" "$PYTHON" $(sanitizer_env)

# The modules for CPython 3.6 beside the simulator (its C++ tests ran above),
# and the Windows build; their Python runs are those on the installed wheels.
build_py36
build_windows_main
"$WPY36" -c "import sys" >/dev/null  # makes the wine prefix, once
record "C++ tests, Windows (wine)" "$logs/cpp-windows.log" with_wine cpp_tests "$ROOT/build-windows"

record "wheels and sdist: scripts/wheels.sh" "$logs/wheels.log" bash "$ROOT/scripts/wheels.sh"
# The same Windows wheels, byte for byte, from a second build in another folder.
same_windows_wheels() {
  local again=$ROOT/build-windows-again
  build_windows "$again" "$WINDOWS_KIT/python36" -DQZ_BUILD_TESTS=OFF
  rm -rf "$again/dist"
  pack_wheels "$again" "$again/dist" sdk simulator
  (cd "$again/dist" && sha256sum -- *.whl) | (cd "$DIST" && sha256sum --check --strict)
}
record "wheels, Windows: two builds, the same SHA-256" "$logs/wheels-again.log" same_windows_wheels

# installed_runs <label> <log name> <stage of the build> <suite> [args...]:
# the runs on the wheels installed into the interpreter in use
# (use_windows_copy, use_venv), the Python suite through <suite> <args...>;
# the suites on CPython 3.6 only unless QZ_PYTHON36_SUITES=0.
installed_runs() {
  local label=$1 log=$2 stage=$3 suite=$4
  shift 4
  record "install, $label" "$logs/install-$log.log" install_wheels
  if [ "$python36_suites" != 0 ] || [ "$log" = debian ]; then
    record "Python suite, $label, installed wheels" "$logs/python-$log.log" "$suite" "$@"
  fi
  record "demonstration, $label, installed wheels" "$logs/demo-$log.log" \
    demonstration installed "$INSTALLED_ROOT" "$INSTALLED_PYTHON" PYTHONDONTWRITEBYTECODE=1
  record "uninstall, the routes apart, $label" "$logs/routes-$log.log" wheel_routes "$stage"
}

# The interpreters that get the wheels, and the folders the runs start from,
# are outside the source tree.
installs=$(mktemp -d "${TMPDIR:-/tmp}/orvane-installed.XXXXXX")
trap 'rm -rf "$installs"' EXIT

use_windows_copy "$installs/windows"
installed_runs "Windows CPython 3.6 (wine)" windows "$ROOT/build-windows/python" run_windows_python_suite \
  "$ROOT/build-windows"
if [ "$python36_suites" != 0 ]; then
  record "recordings of the Windows run, ffprobe on Linux" "$logs/recordings-windows.log" \
    check_windows_recordings "$ROOT/build-windows"
fi

use_venv "$PYTHON36" "$installs/python36"
installed_runs "Linux CPython $(python_version "$PYTHON36")" python36 "$ROOT/build-py36/python" run_python36_suite

# Debian's, seeing its pytest and hypothesis.
use_venv "$PYTHON" "$installs/debian" --system-site-packages
installed_runs "Linux CPython $debian" debian "$ROOT/build/python" installed_suite

record "package: the sdist built by pip, cmake --install, stubs" "$logs/package.log" bash "$ROOT/scripts/check_package.sh"

echo "== results"
printf '   %s\n' "${RESULTS[@]}"
[ "$python36_suites" != 0 ] || echo "   (the Python suite on CPython 3.6 was left out: QZ_PYTHON36_SUITES=0)"
if [ "${FAILURES:-0}" -ne 0 ]; then
  echo "== $FAILURES of the runs above failed"
  exit 1
fi
echo "== all tests passed"
