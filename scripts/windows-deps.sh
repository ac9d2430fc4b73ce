#!/usr/bin/env bash
# windows-deps.sh <prefix>: cross-builds, with mingw-w64, what the simulated
# SDK and the C++ tests need on Windows, as static libraries installed under
# <prefix>: libjpeg-turbo from Debian's own source package, GoogleTest from
# the sources of Debian's googletest package. Each is built once; a later run
# finds its stamp and does nothing.
set -euo pipefail
source "$(dirname "$0")/lib/settings.sh"
source "$(dirname "$0")/lib/packages.sh"
settings
[ $# -eq 1 ] || { echo "usage: $0 <prefix>" >&2; exit 2; }
prefix=$(mkdir -p "$1" && cd "$1" && pwd)
work="$prefix/work"
toolchain="$ROOT/cmake/toolchains/mingw-w64-x86_64.cmake"
mkdir -p "$work"

# cross_cmake <source> <build> [options...]: configures, builds and installs
# one dependency into the prefix.
cross_cmake() {
  local source=$1 build=$2
  shift 2
  cmake -S "$source" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -Wno-dev "$@" >/dev/null
  cmake --build "$build" >/dev/null
  cmake --install "$build" >/dev/null
}

if [ ! -e "$prefix/.libjpeg-turbo-done" ]; then
  echo "== cross-building libjpeg-turbo for Windows"
  ensure_source_entries libjpeg-turbo
  rm -rf "$work/libjpeg-turbo"
  mkdir -p "$work/libjpeg-turbo"
  (cd "$work/libjpeg-turbo" && apt-get source -qq libjpeg-turbo >apt-get.log 2>&1) ||
    { cat "$work/libjpeg-turbo/apt-get.log" >&2; echo "apt-get source libjpeg-turbo failed" >&2; exit 1; }
  source_dir=$(find "$work/libjpeg-turbo" -mindepth 1 -maxdepth 1 -type d -name 'libjpeg-turbo-*' | head -n 1)
  simd=ON
  command -v nasm >/dev/null || simd=OFF
  cross_cmake "$source_dir" "$work/libjpeg-turbo/build" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
    -DWITH_TURBOJPEG=OFF -DWITH_SIMD="$simd" -DCMAKE_INSTALL_DOCDIR="$work/unused" \
    -DCMAKE_INSTALL_MANDIR="$work/unused" -DCMAKE_INSTALL_BINDIR="$work/unused"
  touch "$prefix/.libjpeg-turbo-done"
fi

if [ ! -e "$prefix/.googletest-done" ]; then
  echo "== cross-building GoogleTest for Windows"
  [ -f /usr/src/googletest/CMakeLists.txt ] ||
    { echo "no GoogleTest sources in /usr/src/googletest (Debian package googletest)" >&2; exit 1; }
  rm -rf "$work/googletest"
  cross_cmake /usr/src/googletest "$work/googletest" -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON
  touch "$prefix/.googletest-done"
fi
