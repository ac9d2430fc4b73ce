# Shared steps of the project's commands: install what is missing, build,
# run. Sourced by demo.sh, test.sh and bench.sh.

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
PYTHON=${QZ_PYTHON:-/usr/bin/python3}
# Linux CPython 3.6 (pyenv's), and the kit with the 64-bit Windows CPython 3.6
# (python36/, its runner wpy36 and pytest36/, a pytest that runs on 3.6).
PYTHON36=${QZ_PYTHON36:-$HOME/.pyenv/versions/3.6.15/bin/python3}
WINDOWS_KIT=${QZ_WINDOWS_KIT:-$ROOT/../shared/windows}

# Debian packages the build, the tests and the demonstration need.
PACKAGES=(
  cmake ninja-build g++ python3-dev python3-pytest python3-hypothesis
  libgtest-dev libssl-dev nlohmann-json3-dev libjpeg62-turbo-dev
  python3-pil python3-numpy ffmpeg
  # the Windows build: cross compilers, the sources it builds, wine to run it
  mingw-w64 nasm dpkg-dev googletest wine wine64
)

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

# build_windows <dir>: cross-builds everything for 64-bit Windows with
# mingw-w64, against the kit's CPython 3.6; the libraries it needs are built
# once into <dir>/deps.
build_windows() {
  local dir=$1 suffix
  bash "$ROOT/scripts/windows-deps.sh" "$dir/deps"
  suffix=$("$WPY36" -c "import importlib.machinery as m; print(m.EXTENSION_SUFFIXES[0])" | tr -d '\r')
  echo "== building in $dir for Windows ($suffix)"
  cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchains/mingw-w64-x86_64.cmake" \
    -DQZ_WINDOWS_PYTHON="$WINDOWS_KIT/python36" -DQZ_EXTENSION_SUFFIX="$suffix" \
    -DCMAKE_PREFIX_PATH="$dir/deps" >/dev/null
  cmake --build "$dir"
}

# check_windows_imports <stage>: each module and library of the cross-built
# stage may import only Windows' own DLLs (those in the wine prefix's
# system32) and python3X.dll; it prints what each imports.
check_windows_imports() {
  local system32="$WPY36_PREFIX/drive_c/windows/system32" file dlls dll status=0
  while IFS= read -r -d '' file; do
    dlls=$(x86_64-w64-mingw32-objdump -p "$file" | sed -n 's/^\tDLL Name: //p' | tr '\n' ' ')
    echo "${file#"$1"/}: $dlls"
    for dll in $dlls; do
      [[ "$dll" =~ ^python3[0-9]*\.dll$ ]] && continue
      [ -n "$(find "$system32" -maxdepth 1 -iname "$dll" -print -quit)" ] && continue
      echo "error: ${file#"$1"/} needs $dll, which is not a Windows DLL" >&2
      status=1
    done
  done < <(find "$1" \( -name '*.pyd' -o -name '*.dll' \) -print0 | sort -z)
  return $status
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

# python_suite <stage> <root> <interpreter> [VAR=value...]: the Python suite
# on the staged tree <stage>, run from its build folder with <interpreter> in
# the given environment; <root> is how the interpreter sees the Unix root:
# nothing natively, "Z:" under wine.
python_suite() {
  local stage=$1 root=$2 python=$3
  shift 3
  (cd "$(dirname "$stage")" &&
    env QZ_STAGE_DIR="$root$stage" "$@" "$python" -m pytest "${PYTEST_OPTIONS[@]}" "$root$ROOT/tests")
}

# demonstration <stage> <root> <interpreter> [VAR=value...]: the
# demonstration on <stage>, the same way.
demonstration() {
  local stage=$1 root=$2 python=$3
  shift 3
  (cd "$(dirname "$stage")" && env PYTHONPATH="$root$stage" "$@" "$python" "$root$ROOT/examples/demo.py")
}

# ---- The Python suite on CPython 3.6: Linux, and Windows under wine ----

# The Python suite on Linux CPython 3.6, on a stage built for it.
run_python36_suite() {
  python_suite "$1" "" "$PYTHON36" PYTHONPATH="$WINDOWS_KIT/pytest36" PYTHONDONTWRITEBYTECODE=1
}

# The Python suite on the Windows CPython 3.6 under wine, on the cross-built
# stage. The Windows interpreter cannot start ffprobe: the recording tests
# leave their files in <build>/recordings, which check_windows_recordings
# then probes on the Linux side.
run_windows_python_suite() {
  local stage=$1 recordings
  recordings="$(dirname "$stage")/recordings"
  rm -rf "$recordings"
  python_suite "$stage" "Z:" "$WPY36" PYTHONPATH="Z:$WINDOWS_KIT/pytest36" PYTHONDONTWRITEBYTECODE=1 \
    QZ_RECORDINGS_TO_PROBE="Z:$recordings"
}

check_windows_recordings() {
  "$PYTHON" "$ROOT/tests/recordings.py" "$1/recordings"
}
