# shellcheck shell=bash
# 64-bit Windows: the kit with the Windows CPython 3.6, wine, and the cross
# build with mingw-w64.

# require_python36_kits: stops with what is missing when the Windows CPython
# kit or the Linux CPython 3.6 is not there (the tests never pass without
# those runs); makes WINDOWS_KIT absolute and sets WPY36, the kit's runner.
require_python36_kits() {
  local kit
  for kit in "$WINDOWS_KIT/wpy36" "$WINDOWS_KIT/python36/python.exe" "$WINDOWS_KIT/pytest36"; do
    if [ ! -e "$kit" ]; then
      echo "error: $kit is missing: the Windows CPython 3.6 kit is expected in $WINDOWS_KIT" \
        "(or the folder QZ_WINDOWS_KIT names); without it the Windows tests cannot run" >&2
      exit 1
    fi
  done
  if [ ! -x "$PYTHON36" ]; then
    echo "error: no CPython 3.6 at $PYTHON36 (set QZ_PYTHON36 to one); without it the CPython 3.6 tests cannot run" >&2
    exit 1
  fi
  WINDOWS_KIT=$(cd "$WINDOWS_KIT" && pwd)
  WPY36="$WINDOWS_KIT/wpy36"
}

# wine_prefix: the wine prefix of the build tree's own, in which the Windows
# programs run (wpy36 takes it from WPY36_PREFIX).
wine_prefix() { echo "$ROOT/build-windows/wine"; }

# with_wine <command...>: runs a command that starts Windows programs under
# wine directly (CTest with the cross build's tests), in the prefix wpy36 made.
# One wine server serves the whole command: programs started one right after
# the other (CTest's test discovery) would otherwise race the shut-down of the
# server the one before left, and fail to start now and then.
with_wine() (
  unset DISPLAY WAYLAND_DISPLAY
  WINEPREFIX=$(wine_prefix)
  export WINEPREFIX WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml="
  wineserver -p </dev/null >/dev/null 2>&1
  local status=0
  "$@" || status=$?
  wineserver -k </dev/null >/dev/null 2>&1 || true
  return $status
)

# build_windows <dir> [<Windows CPython folder> [cmake options...]]:
# cross-builds everything for 64-bit Windows with mingw-w64, against the
# headers and import library of a Windows CPython install (the kit's 3.6 by
# default); no interpreter runs. The libraries it needs are built once into
# build-windows/deps, which every Windows build folder shares. Needs builds.sh.
build_windows() {
  local dir=$1 python=${2:-$WINDOWS_KIT/python36} deps=$ROOT/build-windows/deps
  shift $(($# < 2 ? $# : 2))
  dated bash "$ROOT/scripts/windows-deps.sh" "$deps"
  echo "== building in $dir for Windows ($python) $*"
  dated cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchains/mingw-w64-x86_64.cmake" \
    -DQZ_WINDOWS_PYTHON="$python" -DCMAKE_PREFIX_PATH="$deps" "$@" >/dev/null
  dated cmake --build "$dir"
}

# build-windows/: the kit's Windows CPython 3.6, with the C++ tests.
build_windows_main() { build_windows "$ROOT/build-windows" "$WINDOWS_KIT/python36" -DQZ_BUILD_TESTS=ON; }
