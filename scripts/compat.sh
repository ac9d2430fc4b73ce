#!/usr/bin/env bash
# Builds the modules for every other CPython 3.6+ found on this machine
# (pyenv's, or those given as arguments) and runs a smoke check with each.
# A developer's tool: the test command covers Debian's interpreter.
set -euo pipefail
source "$(dirname "$0")/lib/settings.sh"
source "$(dirname "$0")/lib/packages.sh"
settings
ensure_packages
interpreters=("$@")
if [ ${#interpreters[@]} -eq 0 ]; then
  for py in "$HOME"/.pyenv/versions/3.*/bin/python3; do
    [ -x "$py" ] && interpreters+=("$py")
  done
fi
[ ${#interpreters[@]} -gt 0 ] || { echo "no other interpreters found"; exit 0; }
status=0
for py in "${interpreters[@]}"; do
  version=$("$py" -c 'import sys; print("%d.%d" % sys.version_info[:2])')
  case "$version" in 2.*|3.[0-5]) continue ;; esac
  dir="$ROOT/build-compat-$version"
  echo "== CPython $version ($py)"
  if ! cmake -S "$ROOT" -B "$dir" -G Ninja -DPython3_EXECUTABLE="$py" -DQZ_BUILD_TESTS=OFF >/dev/null ||
     ! cmake --build "$dir" >/dev/null; then
    echo "build failed for $version"; status=1; continue
  fi
  PYTHONPATH="$dir/python" "$py" "$ROOT/tests/compat/smoke.py" 2>/dev/null || status=1
done
exit $status
