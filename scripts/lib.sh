# Shared steps of the project's commands: install what is missing, build,
# run. Sourced by demo.sh, test.sh and bench.sh.

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
PYTHON=/usr/bin/python3

# Debian packages the build, the tests and the demonstration need.
PACKAGES=(
  cmake ninja-build g++ python3-dev python3-pytest python3-hypothesis
  libgtest-dev libssl-dev nlohmann-json3-dev libjpeg62-turbo-dev
  python3-pil ffmpeg
)

ensure_packages() {
  local missing=() pkg
  for pkg in "${PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "== installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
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
