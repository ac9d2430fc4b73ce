#!/usr/bin/env bash
# Builds what users install into dist/:
#   orvane_sdk-<version>-cp36-cp36m-win_amd64.whl and
#   orvane_sdk_simulator-<version>-py3-none-win_amd64.whl, cross-built with
#     mingw-w64 against the Windows CPython install QZ_WINDOWS_PYTHON names
#     (the kit's python36/ by default; another version's install makes that
#     version's wheel);
#   orvane_sdk-<version>-cp3X-cp3X-linux_x86_64.whl for Debian's CPython (or
#     QZ_PYTHON's), for CPython 3.6 and for every interpreter given as an
#     argument, and orvane_sdk_simulator-<version>-py3-none-linux_x86_64.whl;
#   orvane_sdk-<version>.tar.gz, the sdist.
# Every wheel is the tree `cmake --install --strip` makes of one component of
# a build folder (sdk or simulator) with that component's metadata, packed by
# `python3 -m wheel pack`; the checks of scripts/check_wheels.py run on them.
# The build folders are those of scripts/test.sh, brought up to date (after
# the test command, nothing is left to build). SOURCE_DATE_EPOCH (by default the
# time of the last commit) dates every file, so that the same build gives the
# same bytes.
set -euo pipefail
source "$(dirname "$0")/lib/settings.sh"
source "$(dirname "$0")/lib/packages.sh"
source "$(dirname "$0")/lib/builds.sh"
source "$(dirname "$0")/lib/windows.sh"
source "$(dirname "$0")/lib/wheels.sh"
settings
ensure_packages "${WINDOWS_BUILD_PACKAGES[@]}" "${WHEEL_PACKAGES[@]}" libgtest-dev
DEBIAN_PYTHON=/usr/bin/python3
WINDOWS_PYTHON=${QZ_WINDOWS_PYTHON:-$WINDOWS_KIT/python36}
[ -x "$PYTHON36" ] || { echo "error: no CPython 3.6 at $PYTHON36 (set QZ_PYTHON36 to one)" >&2; exit 1; }
[ -f "$WINDOWS_PYTHON/include/patchlevel.h" ] ||
  { echo "error: no Windows CPython install at $WINDOWS_PYTHON (set QZ_WINDOWS_PYTHON to one)" >&2; exit 1; }

rm -rf "$DIST"
# Windows: the kit's CPython in the test command's folder, another in its own.
windows_tag=$(sed -n 's/^#define[ \t]*PY_M\(AJOR\|INOR\)_VERSION[ \t]*\([0-9]*\).*/\2/p' \
  "$WINDOWS_PYTHON/include/patchlevel.h" | tr -d '\n')
if [ "$(cd "$WINDOWS_PYTHON" && pwd)" = "$(cd "$WINDOWS_KIT/python36" 2>/dev/null && pwd)" ]; then
  build_windows_main
  windows_dir=$ROOT/build-windows
else
  windows_dir=$ROOT/build-windows-cp$windows_tag
  build_windows "$windows_dir" "$WINDOWS_PYTHON" -DQZ_BUILD_TESTS=OFF
fi
echo "== wheels for Windows CPython ${windows_tag:0:1}.${windows_tag:1} from $windows_dir"
pack_wheels "$windows_dir" "$DIST" sdk simulator

# Linux: Debian's CPython (the simulator's wheel from its build), CPython 3.6,
# and the interpreters named.
build_main
echo "== wheels for Linux CPython $(python_version "$PYTHON") from $ROOT/build"
pack_wheels "$ROOT/build" "$DIST" sdk simulator
build_py36
echo "== wheel for Linux CPython 3.6 from $ROOT/build-py36"
pack_wheels "$ROOT/build-py36" "$DIST" sdk
for py in "$@"; do
  version=$(python_version "$py")
  PYTHON=$py build "$ROOT/build-wheel-$version" -DQZ_BUILD_TESTS=OFF -DQZ_BUILD_SIMULATOR=OFF
  echo "== wheel for Linux CPython $version from $ROOT/build-wheel-$version"
  pack_wheels "$ROOT/build-wheel-$version" "$DIST" sdk
done

echo "== sdist"
make_sdist "$DIST"

echo "== checking the wheels"
"$DEBIAN_PYTHON" "$ROOT/scripts/check_wheels.py" "$DIST"/*.whl
echo "== in $DIST:"
(cd "$DIST" && sha256sum -- *)
