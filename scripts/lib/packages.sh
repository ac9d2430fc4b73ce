# shellcheck shell=bash
# Debian packages: what each part of the project needs, and installing what
# is missing.

# By what needs them: building the modules and the simulator and running the
# demonstration (always installed), the tests, the Windows cross build,
# running Windows programs, making and installing the wheels, checking the
# C++ format.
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

# ensure_packages [package...]: installs those of PACKAGES and of the
# arguments that are missing.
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
