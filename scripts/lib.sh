# Shared steps of the project's commands: install what is missing, build,
# run. Sourced by demo.sh, test.sh and bench.sh.

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
PYTHON=${QZ_PYTHON:-/usr/bin/python3}
# Linux CPython 3.6 (pyenv's), and the kit with the 64-bit Windows CPython 3.6
# (python36/, its runner wpy36 and pytest36/, a pytest that runs on 3.6).
PYTHON36=${QZ_PYTHON36:-$HOME/.pyenv/versions/3.6.15/bin/python3}
WINDOWS_KIT=${QZ_WINDOWS_KIT:-$ROOT/../shared/windows}

# Debian packages, by what needs them: building the modules and the simulator
# and running the demonstration (always installed), the tests, the Windows
# cross build, running Windows programs, making and installing the wheels.
PACKAGES=(cmake ninja-build g++ python3-dev libssl-dev nlohmann-json3-dev libjpeg62-turbo-dev)
TEST_PACKAGES=(libgtest-dev python3-pytest python3-hypothesis python3-pil python3-numpy ffmpeg python3-mypy)
WINDOWS_BUILD_PACKAGES=(mingw-w64 nasm dpkg-dev googletest)
WINE_PACKAGES=(wine wine64)
WHEEL_PACKAGES=(python3-setuptools python3-wheel python3-pip python3-venv)
FORMAT_PACKAGES=(clang-format)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

apt_get() {
  as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 "$@" </dev/null
}

ensure_packages() {
  local missing=() pkg
  for pkg in "${PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "== installing: ${missing[*]}"
  apt_get update -qq
  apt_get install -y -qq --no-install-recommends "${missing[@]}"
}

# ensure_source_entries <package>: makes `apt-get source <package>` work,
# adding source entries for the machine's own Debian mirror when it has none.
ensure_source_entries() {
  apt-get source --print-uris -qq "$1" >/dev/null 2>&1 && return 0
  if ! grep -rqs -E '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    echo "== adding deb-src entries for the Debian mirror"
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
      sed -e 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
        as_root tee /etc/apt/sources.list.d/debian-src.sources >/dev/null
    else
      sed -n -e 's/^deb /deb-src /p' /etc/apt/sources.list |
        as_root tee /etc/apt/sources.list.d/debian-src.list >/dev/null
    fi
  fi
  apt_get update -qq
}

# build <dir> [cmake options...]: configures (once) and builds everything.
build() {
  local dir=$1
  shift
  echo "== building in $dir $*"
  cmake -S "$ROOT" -B "$dir" -G Ninja -DPython3_EXECUTABLE="$PYTHON" "$@" >/dev/null
  cmake --build "$dir"
}

# The sanitizer runtime and settings for running Debian's interpreter (which
# is not built with sanitizers) on modules that are. The C++ runtime is
# preloaded too: the sanitizer's throw interceptor binds to it at start-up,
# and without it the library's first C++ throw aborts the interpreter.
sanitizer_env() {
  echo "LD_PRELOAD=$(gcc -print-file-name=libasan.so):$(gcc -print-file-name=libstdc++.so)" \
    "PYTHONMALLOC=malloc" \
    "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:allocator_may_return_null=1" \
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
}

# Stops with what is missing when the Windows CPython kit or the Linux
# CPython 3.6 is not there: the tests never pass without those runs.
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

# The Windows CPython runs under wine in a wine prefix of the build tree's own.
export WPY36_PREFIX="$ROOT/build-windows/wine"

# with_wine <command...>: runs a command that starts Windows programs under
# wine directly (CTest with the cross build's tests), in the prefix wpy36 made.
# One wine server serves the whole command: programs started one right after
# the other (CTest's test discovery) would otherwise race the shut-down of the
# server the one before left, and fail to start now and then.
with_wine() (
  unset DISPLAY WAYLAND_DISPLAY
  export WINEPREFIX="$WPY36_PREFIX" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml="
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
# build-windows/deps, which every Windows build folder shares.
WINDOWS_DEPS=$ROOT/build-windows/deps
build_windows() {
  local dir=$1 python=${2:-$WINDOWS_KIT/python36}
  shift $(($# < 2 ? $# : 2))
  bash "$ROOT/scripts/windows-deps.sh" "$WINDOWS_DEPS"
  echo "== building in $dir for Windows ($python) $*"
  cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchains/mingw-w64-x86_64.cmake" \
    -DQZ_WINDOWS_PYTHON="$python" -DCMAKE_PREFIX_PATH="$WINDOWS_DEPS" "$@" >/dev/null
  cmake --build "$dir"
}

# The build folders of the project's commands, each with its interpreter and
# options: Debian's CPython (or QZ_PYTHON's), CPython 3.6, Windows CPython 3.6.
build_main() { build "$ROOT/build" -DQZ_BUILD_TESTS=ON; }
# build/ for the demonstration and the benchmarks: without the C++ tests when
# the folder is new (what it has, it keeps).
build_for_demo() {
  if [ -f "$ROOT/build/CMakeCache.txt" ]; then build "$ROOT/build"; else build "$ROOT/build" -DQZ_BUILD_TESTS=OFF; fi
}
build_py36() { PYTHON=$PYTHON36 build "$ROOT/build-py36" -DQZ_BUILD_TESTS=OFF; }
build_windows_main() { build_windows "$ROOT/build-windows" "$WINDOWS_KIT/python36" -DQZ_BUILD_TESTS=ON; }

# python_version <interpreter>: its version as major.minor.
python_version() {
  "$1" -c 'import sys; print("%d.%d" % sys.version_info[:2])'
}

# ---- Wheels ----

# The project's version, from the one place it is written.
project_version() {
  (cd "$ROOT" && /usr/bin/python3 -c 'from build_support.cmake_commands import project_version; print(project_version())')
}

DIST=${QZ_DIST_DIR:-$ROOT/dist}
# Every file of a wheel is dated SOURCE_DATE_EPOCH: by default the time of the
# last commit.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$ROOT" log -1 --format=%ct 2>/dev/null || echo 315532800)
fi
export SOURCE_DATE_EPOCH

# pack_wheels <build folder> <dist> <component...>: one wheel per component
# of the build folder, the tree `cmake --install --strip` makes of it with the
# component's metadata, packed with Debian's wheel.
pack_wheels() {
  local dir=$1 dist=$2 component stage
  shift 2
  mkdir -p "$dist"
  for component in "$@"; do
    stage=$(mktemp -d)
    cmake --install "$dir" --prefix "$stage" --strip --component "$component" >/dev/null
    cmake --install "$dir" --prefix "$stage" --component "$component-dist-info" >/dev/null
    /usr/bin/python3 -m wheel pack -d "$dist" "$stage" | sed 's/^/   /'
    rm -rf "$stage"
  done
}

# Results of the runs so far, one line each, for the summary at the end.
RESULTS=()
FAILURES=0

# record <label> <log> <command...>: runs one suite with its output also in
# <log>, and keeps its closing count line (CTest's or pytest's).
record() {
  local label=$1 log=$2 status=0 counts
  shift 2
  "$@" 2>&1 | tee "$log" || status=$?
  counts=$(tr -d '\r' <"$log" | grep -E '^(=+ )?[0-9]+ (passed|failed|error)|tests passed|tests failed out of' | tail -n 1 || true)
  [ "$status" -eq 0 ] || { FAILURES=$((FAILURES + 1)); counts="FAILED (status $status, see $log) ${counts}"; }
  [ -n "$counts" ] || counts=ok
  RESULTS+=("$label: $counts")
  return 0
}

# pytest's options for every run: quiet, no cache in the tree, and the
# failures listed by name at the end.
PYTEST_OPTIONS=(-q -p no:cacheprovider -rfE)

# run_suite <folder> <root> <interpreter> [VAR=value...]: the Python suite,
# run from <folder> with <interpreter> in the given environment; <root> is
# how the interpreter sees the Unix root: nothing natively, "Z:" under wine.
run_suite() {
  local dir=$1 root=$2 python=$3
  shift 3
  (cd "$dir" && env "$@" "$python" -m pytest "${PYTEST_OPTIONS[@]}" "$root$ROOT/tests")
}

# python_suite <stage> <root> <interpreter> [VAR=value...]: the Python suite
# on the staged tree <stage>, run from its build folder.
python_suite() {
  local stage=$1 root=$2 python=$3
  shift 3
  run_suite "$(dirname "$stage")" "$root" "$python" QZ_STAGE_DIR="$root$stage" "$@"
}

# demonstration <stage> <root> <interpreter> [VAR=value...]: the
# demonstration on <stage>, the same way; with the stage "installed", on the
# package the interpreter has installed, run from the folder of INSTALLED.
demonstration() {
  local stage=$1 root=$2 python=$3 dir
  shift 3
  if [ "$stage" = installed ]; then
    (cd "$INSTALLED_WORK" && env "$@" "$python" "$root$ROOT/examples/demo.py")
  else
    (cd "$(dirname "$stage")" && env PYTHONPATH="$root$stage" "$@" "$python" "$root$ROOT/examples/demo.py")
  fi
}

# ---- The wheels as users install them ----
#
# One interpreter at a time gets the wheels: the kit's Windows CPython 3.6 in
# a scratch copy of python36/ (use_windows_copy), or a fresh virtual
# environment (use_venv). Its pip runs without the caller's PIP_* settings,
# offline, and everything runs from a folder outside the source tree.
INSTALLED_PYTHON=
INSTALLED_ROOT=
INSTALLED_HOME=  # the interpreter's own folder, compared before and after
INSTALLED_WORK=
INSTALLED_SITE=
INSTALLED_REFERENCE=  # what INSTALLED_HOME is compared with
INSTALLED_PLATFORM=
INSTALLED_PIP=()
INSTALLED_OPTIONS=()  # of pip install

# use_windows_copy <folder>: a fresh copy of the kit's python36/ (with wpy36
# beside it) in <folder>.
use_windows_copy() {
  rm -rf "$1"
  mkdir -p "$1/work"
  cp -r "$WINDOWS_KIT/python36" "$WINDOWS_KIT/wpy36" "$1/"
  INSTALLED_PYTHON=$1/wpy36 INSTALLED_ROOT=Z: INSTALLED_HOME=$1/python36 INSTALLED_WORK=$1/work
  INSTALLED_PIP=("$INSTALLED_PYTHON" "Z:$WINDOWS_KIT/pip36")
  INSTALLED_SITE=$INSTALLED_HOME/Lib/site-packages
  INSTALLED_REFERENCE=$WINDOWS_KIT/python36
  INSTALLED_PLATFORM=win_amd64
  # Debian's pip installs for the user unless told otherwise, and cannot tell
  # whether it runs as root on Windows.
  INSTALLED_OPTIONS=(--system)
}

# use_venv <interpreter> <folder> [venv options...]: a fresh virtual
# environment of <interpreter> in <folder>/venv; a copy of it as made is kept
# for the comparison after uninstalling.
use_venv() {
  local python=$1 dir=$2
  shift 2
  rm -rf "$dir"
  mkdir -p "$dir/work"
  "$python" -m venv "$@" "$dir/venv"
  INSTALLED_PYTHON=$dir/venv/bin/python INSTALLED_ROOT= INSTALLED_HOME=$dir/venv INSTALLED_WORK=$dir/work
  INSTALLED_PIP=("$INSTALLED_PYTHON" -m pip)
  INSTALLED_SITE=$("$INSTALLED_PYTHON" -c 'import sysconfig; print(sysconfig.get_paths()["platlib"])')
  cp -a "$dir/venv" "$dir/venv-as-made"
  INSTALLED_REFERENCE=$dir/venv-as-made
  INSTALLED_PLATFORM=linux_x86_64
  INSTALLED_OPTIONS=()
}

# installed_pip <pip arguments...>
installed_pip() {
  local unset=() var
  for var in $(compgen -e | grep '^PIP_' || true); do unset+=(-u "$var"); done
  (cd "$INSTALLED_WORK" && env "${unset[@]}" PYTHONDONTWRITEBYTECODE=1 PIP_NO_INDEX=1 \
    PIP_DISABLE_PIP_VERSION_CHECK=1 "${INSTALLED_PIP[@]}" "$@")
}

# wheel_of <distribution>: the wheel in dist/ for the interpreter in use, by
# the path it sees.
wheel_of() {
  local tag
  if [ "$1" = orvane_sdk_simulator ]; then
    tag=py3-none-$INSTALLED_PLATFORM
  else
    tag=$(cd "$INSTALLED_WORK" && "$INSTALLED_PYTHON" -c \
      'import sys; v = "%d%d" % sys.version_info[:2]; print("cp%s-cp%s%s" % (v, v, "m" if sys.version_info < (3, 8) else ""))' |
      tr -d '\r')-$INSTALLED_PLATFORM
  fi
  local wheel
  wheel="$DIST/$1-$(project_version)-$tag.whl"
  [ -f "$wheel" ] || { echo "error: no $wheel (run scripts/wheels.sh)" >&2; return 1; }
  echo "$INSTALLED_ROOT$wheel"
}

# install_wheels: both wheels, the base and the simulator, in one command.
install_wheels() {
  installed_pip install -q "${INSTALLED_OPTIONS[@]}" "$(wheel_of orvane_sdk)" "$(wheel_of orvane_sdk_simulator)"
  echo "== installed: $(installed_pip list 2>/dev/null | tr -d '\r' | awk 'tolower($1) ~ /^orvane/ {print $1, $2}' | paste -sd, -)"
}

# installed_suite [VAR=value...]: the Python suite on the installed package.
installed_suite() {
  run_suite "$INSTALLED_WORK" "$INSTALLED_ROOT" "$INSTALLED_PYTHON" QZ_PACKAGE=installed "$@"
}

# same_as_made: the interpreter's folder is as it was before any install.
same_as_made() {
  diff -r "$INSTALLED_REFERENCE" "$INSTALLED_HOME" >/dev/null ||
    { echo "error: $INSTALLED_HOME differs from $INSTALLED_REFERENCE:"; diff -rq "$INSTALLED_REFERENCE" "$INSTALLED_HOME"; return 1; }
}

# installed_run <code>: runs Python code with the installed package; prints
# its last line of standard error when it fails.
installed_run() {
  (cd "$INSTALLED_WORK" && "$INSTALLED_PYTHON" -c "$1" 2>&1 | tr -d '\r')
}

# wheel_routes <stage>: after the runs on both wheels, the two routes apart.
# Uninstalling both leaves the interpreter as it was. The deployment route:
# the base wheel alone, whose import of the binding explains what is missing;
# then the maker's files put in place (here those of the simulator in the
# build's <stage>, and its IPCDevice.py), which `pip install --upgrade` and
# `pip uninstall` of the base leave as they are.
wheel_routes() {
  local stage=$1 lib out file
  lib=$(cd "$stage/orvane/dll" && ls ./*QZOpenSDK_C.* | sed 's|^\./||')
  echo "== pip uninstall of both wheels"
  installed_pip uninstall -q -y orvane-sdk-simulator orvane-sdk
  same_as_made
  echo "== the base wheel alone"
  installed_pip install -q "${INSTALLED_OPTIONS[@]}" "$(wheel_of orvane_sdk)"
  out=$(installed_run 'import orvane.sdk.QZOpenNative' || true)
  printf '%s\n' "$out" | grep -E '^OSError: |pip install orvane-sdk-simulator'  || true
  case "$out" in
    *"pip install orvane-sdk-simulator"*) ;;
    *) echo "error: no hint at the missing SDK library"; return 1 ;;
  esac
  case "$out" in
    *OSError:*) ;;
    *) echo "error: the missing SDK library is no OSError"; return 1 ;;
  esac
  echo "== the maker's files in place: $lib, fleet.json, IPCDevice.py"
  mkdir -p "$INSTALLED_SITE/orvane/dll"
  cp "$stage/orvane/dll/$lib" "$stage/orvane/dll/fleet.json" "$INSTALLED_SITE/orvane/dll/"
  cp "$stage/orvane/sdk/IPCDevice.py" "$INSTALLED_SITE/orvane/sdk/"
  makers_files_intact() {
    for file in "dll/$lib" dll/fleet.json sdk/IPCDevice.py; do
      cmp -s "$stage/orvane/$file" "$INSTALLED_SITE/orvane/$file" || { echo "error: orvane/$file is gone or changed"; return 1; }
    done
  }
  (cd "$INSTALLED_WORK" && "$INSTALLED_PYTHON" "$INSTALLED_ROOT$ROOT/tests/compat/smoke.py")
  echo "== pip install --upgrade of the base wheel"
  installed_pip install -q "${INSTALLED_OPTIONS[@]}" --upgrade --force-reinstall "$(wheel_of orvane_sdk)"
  makers_files_intact
  (cd "$INSTALLED_WORK" && "$INSTALLED_PYTHON" "$INSTALLED_ROOT$ROOT/tests/compat/smoke.py")
  echo "== pip uninstall of the base wheel"
  installed_pip uninstall -q -y orvane-sdk
  makers_files_intact
  out=$(cd "$INSTALLED_SITE" && find orvane -type f | sort | paste -sd' ')
  [ "$out" = "$(printf '%s\n' "orvane/dll/$lib" orvane/dll/fleet.json orvane/sdk/IPCDevice.py | sort | paste -sd' ')" ] ||
    { echo "error: left after uninstalling: $out"; return 1; }
  rm -rf "$INSTALLED_SITE/orvane"
  same_as_made
  echo "== both routes as they should be"
}

# ---- The Python suite on CPython 3.6: Linux, and Windows under wine ----

# The Python suite on Linux CPython 3.6, on the installed wheel.
run_python36_suite() {
  installed_suite PYTHONPATH="$WINDOWS_KIT/pytest36" PYTHONDONTWRITEBYTECODE=1
}

# The Python suite on the Windows CPython 3.6 under wine, on the installed
# wheels. The Windows interpreter cannot start ffprobe: the recording tests
# leave their files in <build>/recordings, which check_windows_recordings
# then probes on the Linux side.
run_windows_python_suite() {
  local recordings=$1/recordings
  rm -rf "$recordings"
  installed_suite PYTHONPATH="Z:$WINDOWS_KIT/pytest36" PYTHONDONTWRITEBYTECODE=1 QZ_RECORDINGS_TO_PROBE="Z:$recordings"
}

check_windows_recordings() {
  "$PYTHON" "$ROOT/tests/recordings.py" "$1/recordings"
}
