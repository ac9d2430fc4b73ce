# shellcheck shell=bash
# Making what users install: the wheels of a build folder, and the sdist,
# dated as the builds are (builds.sh).

# project_version: the project's version, from the one place it is written.
project_version() {
  (cd "$ROOT" && /usr/bin/python3 -c 'from build_support.cmake_commands import project_version; print(project_version())')
}

# pack_wheels <build folder> <dist> <component...>: one wheel per component
# of the build folder, the tree `cmake --install --strip` makes of it with the
# component's metadata, packed with Debian's wheel.
pack_wheels() {
  local dir=$1 dist=$2 component stage
  shift 2
  mkdir -p "$dist"
  for component in "$@"; do
    stage=$(mktemp -d)
    dated cmake --install "$dir" --prefix "$stage" --strip --component "$component" >/dev/null  # strip dates a Windows binary
    dated cmake --install "$dir" --prefix "$stage" --component "$component-dist-info" >/dev/null
    dated /usr/bin/python3 -m wheel pack -d "$dist" "$stage" | sed 's/^/   /'
    rm -rf "$stage"
  done
}

# make_sdist <dist>: the sdist, orvane_sdk-<version>.tar.gz, in <dist>.
make_sdist() {
  dated /usr/bin/python3 "$ROOT/scripts/sdist.py" "$1"
}
