#!/usr/bin/env bash
# Checks the package as users build it from source: the sdist (dist/'s, from
# scripts/wheels.sh, or a fresh one) installed with
# `pip install --no-build-isolation` into new virtual environments of
# Debian's python3 (pip and setuptools of today, the PEP 517 path) and of
# CPython 3.6 (pip 18 and setuptools 40.6, the setup.py path), the
# demonstration from each, the version in the metadata and in
# orvane.sdk.__version__, `pip uninstall` leaving nothing behind;
# `cmake --install` giving the same tree; the stubs against the installed
# modules (stubtest), the examples and the uses in
# tests/package/stub_usage.py against the stubs (mypy); and the explanation
# an import from another interpreter gets.
set -euo pipefail
source "$(dirname "$0")/lib/settings.sh"
source "$(dirname "$0")/lib/packages.sh"
source "$(dirname "$0")/lib/builds.sh"
source "$(dirname "$0")/lib/wheels.sh"
settings
ensure_packages "${TEST_PACKAGES[@]}" "${WHEEL_PACKAGES[@]}"
DEBIAN_PYTHON=/usr/bin/python3
PYTHON=$DEBIAN_PYTHON  # the build folder compared with the install below is Debian's
# pyenv's, as on the project's machines; one named by QZ_PYTHON36 must be there.
PYTHON36=${QZ_PYTHON36:-$HOME/.pyenv/versions/3.6.15/bin/python3}
if [ ! -x "$PYTHON36" ]; then
  [ -z "${QZ_PYTHON36:-}" ] || { echo "no CPython 3.6 at $PYTHON36"; exit 1; }
  echo "== no CPython 3.6 at $PYTHON36: its checks are skipped (QZ_PYTHON36 names another)"
  PYTHON36=
fi
build_main

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
version=$(project_version)
sdist=$DIST/orvane_sdk-$version.tar.gz
if [ ! -f "$sdist" ]; then
  sdist=$work/orvane_sdk-$version.tar.gz
  make_sdist "$work" >/dev/null
fi

tree_of() { (cd "$1" && find orvane -type f ! -path '*/__pycache__/*' | sort); }

# check_install <interpreter> <name> <version expression>
check_install() {
  local py=$1 name=$2 metadata_version=$3 venv="$work/venv-$2"
  echo "== pip install of the sdist into a virtual environment of $name ($py)"
  "$py" -m venv --system-site-packages "$venv"
  (cd "$work" && QZ_BUILD_SIMULATOR=1 "$venv/bin/python" -m pip install -q --no-build-isolation "$sdist")
  local site
  site=$("$venv/bin/python" -c 'import os, orvane; print(os.path.dirname(os.path.dirname(orvane.__file__)))')
  (cd "$work" && "$venv/bin/python" "$ROOT/examples/demo.py" >/dev/null) || { echo "demonstration failed ($name)"; exit 1; }
  [ "$(cd "$work" && "$venv/bin/python" -c "$metadata_version")" = "$version" ] ||
    { echo "not the version $version in the metadata ($name)"; exit 1; }
  [ "$(cd "$work" && "$venv/bin/python" -c 'import orvane.sdk; print(orvane.sdk.__version__)')" = "$version" ] ||
    { echo "not the version $version in orvane.sdk.__version__ ($name)"; exit 1; }
  if [ "$name" = debian ]; then
    echo "== the same tree from cmake --install"
    cmake --install "$ROOT/build" --prefix "$work/prefix" >/dev/null
    diff <(tree_of "$site") <(tree_of "$work/prefix")
    echo "== stubtest"
    (cd "$work" && "$venv/bin/python" -m mypy.stubtest --concise \
      --allowlist "$ROOT/tests/package/stubtest-allowlist.txt" \
      orvane.sdk.QZOpenNative orvane.sdk.NetcamProxy orvane.sdk.IPCDevice)
  fi
  (cd "$work" && "$venv/bin/python" -m pip uninstall -q -y orvane-sdk)
  local left
  left=$(find "$site" -maxdepth 1 -iname 'orvane*')
  [ -z "$left" ] || { echo "pip uninstall left $left"; exit 1; }
}

check_install "$DEBIAN_PYTHON" debian 'import importlib.metadata as m; print(m.version("orvane-sdk"))'
[ -z "$PYTHON36" ] ||
  check_install "$PYTHON36" cpython36 'import pkg_resources; print(pkg_resources.get_distribution("orvane-sdk").version)'

echo "== mypy on the examples and on uses of the stubs"
MYPYPATH="$ROOT/python" "$DEBIAN_PYTHON" -m mypy --python-version 3.6 --check-untyped-defs --warn-unused-ignores \
  --cache-dir "$work/mypy-cache" "$ROOT/examples" "$ROOT/tests/package/stub_usage.py"

if [ -n "$PYTHON36" ]; then
  echo "== an import from an interpreter the build was not made for"
  message=$(cd "$work" && PYTHONPATH="$ROOT/build/python" "$PYTHON36" -c 'import orvane.sdk.QZOpenNative' 2>&1 | tail -1) || true
  case "$message" in
    "ImportError: orvane.sdk was built for CPython 3."*"QZ_PYTHON=$PYTHON36 bash scripts/demo.sh"*) ;;
    *) echo "unexpected: $message"; exit 1 ;;
  esac
fi
echo "== package checks passed"
