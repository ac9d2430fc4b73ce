# Shared steps of the project's commands: install what is missing, build,
# run. Sourced by demo.sh, test.sh and bench.sh.

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
PYTHON=/usr/bin/python3

# Debian packages the build, the tests and the demonstration need.
PACKAGES=(
  cmake ninja-build g++ python3-dev python3-pytest python3-hypothesis
  libgtest-dev libssl-dev nlohmann-json3-dev libjpeg62-turbo-dev
  python3-pil ffmpeg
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
# is not built with sanitizers) on modules that are.
sanitizer_env() {
  echo "LD_PRELOAD=$(gcc -print-file-name=libasan.so)" \
    "PYTHONMALLOC=malloc" \
    "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:allocator_may_return_null=1" \
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
}
