# shellcheck shell=bash
# Making what users install: the wheels of a build folder, and the sdist.

# project_version: the project's version, from the one place it is written.
project_version() {
  (cd "$ROOT" && /usr/bin/python3 -c 'from build_support.cmake_commands import project_version; print(project_version())')
}

# source_date_epoch: the date of every file of a wheel or an sdist, so that
# the same files give the same bytes: SOURCE_DATE_EPOCH when it is set, by
# default the time of the last commit.
source_date_epoch() {
  if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
    echo "$SOURCE_DATE_EPOCH"
  else
    git -C "$ROOT" log -1 --format=%ct 2>/dev/null || echo 315532800
  fi
}

# pack_wheels <build folder> <dist> <component...>: one wheel per component
# of the build folder, the tree `cmake --install --strip` makes of it with the
# component's metadata, packed with Debian's wheel.
pack_wheels() {
  local dir=$1 dist=$2 component stage epoch
  shift 2
  epoch=$(source_date_epoch)
  mkdir -p "$dist"
  for component in "$@"; do
    stage=$(mktemp -d)
    cmake --install "$dir" --prefix "$stage" --strip --component "$component" >/dev/null
    cmake --install "$dir" --prefix "$stage" --component "$component-dist-info" >/dev/null
    SOURCE_DATE_EPOCH=$epoch /usr/bin/python3 -m wheel pack -d "$dist" "$stage" | sed 's/^/   /'
    rm -rf "$stage"
  done
}

# make_sdist <dist>: the sdist, orvane_sdk-<version>.tar.gz, in <dist>.
make_sdist() {
  SOURCE_DATE_EPOCH=$(source_date_epoch) /usr/bin/python3 "$ROOT/scripts/sdist.py" "$1"
}
