# shellcheck shell=bash
# Building on Linux: the build folders of the project's commands, each with
# its interpreter and options, and the settings of the sanitized build's runs.

# source_date_epoch: the date that what the builds make carries (whatever
# their tools date, the timestamp strip writes into a Windows binary, every
# file of a wheel or an sdist), so that the same sources give the same bytes:
# SOURCE_DATE_EPOCH when it is set, by default the time of the last commit.
source_date_epoch() {
  if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
    echo "$SOURCE_DATE_EPOCH"
  else
    git -C "$ROOT" log -1 --format=%ct 2>/dev/null || echo 315532800
  fi
}

# dated <command...>: runs a command with SOURCE_DATE_EPOCH set to that date.
dated() { SOURCE_DATE_EPOCH=$(source_date_epoch) "$@"; }

# build <dir> [cmake options...]: configures (once) and builds everything.
build() {
  local dir=$1
  shift
  echo "== building in $dir $*"
  dated cmake -S "$ROOT" -B "$dir" -G Ninja -DPython3_EXECUTABLE="$PYTHON" "$@" >/dev/null
  dated cmake --build "$dir"
}

# build/: Debian's CPython (or QZ_PYTHON's), with the C++ tests.
build_main() { build "$ROOT/build" -DQZ_BUILD_TESTS=ON; }
# build/ for the demonstration and the benchmarks: without the C++ tests when
# the folder is new (what it has, it keeps).
build_for_demo() {
  if [ -f "$ROOT/build/CMakeCache.txt" ]; then build "$ROOT/build"; else build "$ROOT/build" -DQZ_BUILD_TESTS=OFF; fi
}
# build-py36/: CPython 3.6.
build_py36() { PYTHON=$PYTHON36 build "$ROOT/build-py36" -DQZ_BUILD_TESTS=OFF; }

# python_version <interpreter>: its version as major.minor.
python_version() {
  "$1" -c 'import sys; print("%d.%d" % sys.version_info[:2])'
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
