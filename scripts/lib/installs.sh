# shellcheck shell=bash
# The wheels as users install them, and the runs on what they installed.
#
# One interpreter at a time gets the wheels: the kit's Windows CPython 3.6 in
# a scratch copy of python36/ (use_windows_copy), or a fresh virtual
# environment (use_venv). Its pip runs without the caller's PIP_* settings,
# offline, and everything runs from a folder outside the source tree. Each
# use_* sets what the other functions read of the interpreter in use:
#   INSTALLED_PYTHON     the interpreter
#   INSTALLED_ROOT       how it sees the Unix root: nothing natively, "Z:" under wine
#   INSTALLED_HOME       its own folder, compared before and after
#   INSTALLED_REFERENCE  what INSTALLED_HOME is compared with
#   INSTALLED_WORK       the folder its runs start from
#   INSTALLED_SITE       its site-packages
#   INSTALLED_PLATFORM   the platform tag of its wheels
#   INSTALLED_PIP        its pip, as a command
#   INSTALLED_OPTIONS    the options of its pip install

# use_windows_copy <folder>: a fresh copy of the kit's python36/ (with wpy36
# beside it) in <folder>.
use_windows_copy() {
  rm -rf "$1"
  mkdir -p "$1/work"
  cp -r "$WINDOWS_KIT/python36" "$WINDOWS_KIT/wpy36" "$1/"
  INSTALLED_PYTHON=$1/wpy36 INSTALLED_ROOT=Z: INSTALLED_HOME=$1/python36 INSTALLED_WORK=$1/work
  INSTALLED_PIP=("$INSTALLED_PYTHON" "Z:$WINDOWS_KIT/pip36")
  INSTALLED_SITE=$INSTALLED_HOME/Lib/site-packages
  INSTALLED_REFERENCE=$WINDOWS_KIT/python36
  INSTALLED_PLATFORM=win_amd64
  # Debian's pip installs for the user unless told otherwise, and cannot tell
  # whether it runs as root on Windows.
  INSTALLED_OPTIONS=(--system)
}

# use_venv <interpreter> <folder> [venv options...]: a fresh virtual
# environment of <interpreter> in <folder>/venv; a copy of it as made is kept
# for the comparison after uninstalling.
use_venv() {
  local python=$1 dir=$2
  shift 2
  rm -rf "$dir"
  mkdir -p "$dir/work"
  "$python" -m venv "$@" "$dir/venv"
  INSTALLED_PYTHON=$dir/venv/bin/python INSTALLED_ROOT= INSTALLED_HOME=$dir/venv INSTALLED_WORK=$dir/work
  INSTALLED_PIP=("$INSTALLED_PYTHON" -m pip)
  INSTALLED_SITE=$("$INSTALLED_PYTHON" -c 'import sysconfig; print(sysconfig.get_paths()["platlib"])')
  cp -a "$dir/venv" "$dir/venv-as-made"
  INSTALLED_REFERENCE=$dir/venv-as-made
  INSTALLED_PLATFORM=linux_x86_64
  INSTALLED_OPTIONS=()
}

# installed_pip <pip arguments...>
installed_pip() {
  local unset=() var
  for var in $(compgen -e | grep '^PIP_' || true); do unset+=(-u "$var"); done
  (cd "$INSTALLED_WORK" && env "${unset[@]}" PYTHONDONTWRITEBYTECODE=1 PIP_NO_INDEX=1 \
    PIP_DISABLE_PIP_VERSION_CHECK=1 "${INSTALLED_PIP[@]}" "$@")
}

# wheel_of <distribution>: the wheel in dist/ for the interpreter in use, by
# the path it sees.
wheel_of() {
  local tag
  if [ "$1" = orvane_sdk_simulator ]; then
    tag=py3-none-$INSTALLED_PLATFORM
  else
    tag=$(cd "$INSTALLED_WORK" && "$INSTALLED_PYTHON" -c \
      'import sys; v = "%d%d" % sys.version_info[:2]; print("cp%s-cp%s%s" % (v, v, "m" if sys.version_info < (3, 8) else ""))' |
      tr -d '\r')-$INSTALLED_PLATFORM
  fi
  local wheel
  wheel="$DIST/$1-$(project_version)-$tag.whl"
  [ -f "$wheel" ] || { echo "error: no $wheel (run scripts/wheels.sh)" >&2; return 1; }
  echo "$INSTALLED_ROOT$wheel"
}

# install_wheels: both wheels, the base and the simulator, in one command.
install_wheels() {
  installed_pip install -q "${INSTALLED_OPTIONS[@]}" "$(wheel_of orvane_sdk)" "$(wheel_of orvane_sdk_simulator)"
  echo "== installed: $(installed_pip list 2>/dev/null | tr -d '\r' | awk 'tolower($1) ~ /^orvane/ {print $1, $2}' | paste -sd, -)"
}

# installed_suite [VAR=value...]: the Python suite on the installed package.
installed_suite() {
  run_suite "$INSTALLED_WORK" "$INSTALLED_ROOT" "$INSTALLED_PYTHON" QZ_PACKAGE=installed "$@"
}

# same_as_made: the interpreter's folder is as it was before any install.
same_as_made() {
  diff -r "$INSTALLED_REFERENCE" "$INSTALLED_HOME" >/dev/null ||
    { echo "error: $INSTALLED_HOME differs from $INSTALLED_REFERENCE:"; diff -rq "$INSTALLED_REFERENCE" "$INSTALLED_HOME"; return 1; }
}

# installed_run <code>: runs Python code with the installed package; prints
# its last line of standard error when it fails.
installed_run() {
  (cd "$INSTALLED_WORK" && "$INSTALLED_PYTHON" -c "$1" 2>&1 | tr -d '\r')
}

# wheel_routes <stage>: after the runs on both wheels, the two routes apart.
# Uninstalling both leaves the interpreter as it was. The deployment route:
# the base wheel alone, whose import of the binding explains what is missing;
# then the maker's files put in place (here those of the simulator in the
# build's <stage>, and its IPCDevice.py), which `pip install --upgrade` and
# `pip uninstall` of the base leave as they are.
wheel_routes() {
  local stage=$1 lib out file
  lib=$(cd "$stage/orvane/dll" && ls ./*QZOpenSDK_C.* | sed 's|^\./||')
  echo "== pip uninstall of both wheels"
  installed_pip uninstall -q -y orvane-sdk-simulator orvane-sdk
  same_as_made || return 1
  echo "== the base wheel alone"
  installed_pip install -q "${INSTALLED_OPTIONS[@]}" "$(wheel_of orvane_sdk)"
  out=$(installed_run 'import orvane.sdk.QZOpenNative' || true)
  printf '%s\n' "$out" | grep -E '^OSError: |pip install orvane-sdk-simulator'  || true
  case "$out" in
    *"pip install orvane-sdk-simulator"*) ;;
    *) echo "error: no hint at the missing SDK library"; return 1 ;;
  esac
  case "$out" in
    *OSError:*) ;;
    *) echo "error: the missing SDK library is no OSError"; return 1 ;;
  esac
  echo "== the maker's files in place: $lib, fleet.json, IPCDevice.py"
  mkdir -p "$INSTALLED_SITE/orvane/dll"
  cp "$stage/orvane/dll/$lib" "$stage/orvane/dll/fleet.json" "$INSTALLED_SITE/orvane/dll/"
  cp "$stage/orvane/sdk/IPCDevice.py" "$INSTALLED_SITE/orvane/sdk/"
  makers_files_intact() {
    for file in "dll/$lib" dll/fleet.json sdk/IPCDevice.py; do
      cmp -s "$stage/orvane/$file" "$INSTALLED_SITE/orvane/$file" || { echo "error: orvane/$file is gone or changed"; return 1; }
    done
  }
  (cd "$INSTALLED_WORK" && "$INSTALLED_PYTHON" "$INSTALLED_ROOT$ROOT/tests/compat/smoke.py") || return 1
  echo "== pip install --upgrade of the base wheel"
  installed_pip install -q "${INSTALLED_OPTIONS[@]}" --upgrade --force-reinstall "$(wheel_of orvane_sdk)"
  makers_files_intact || return 1
  (cd "$INSTALLED_WORK" && "$INSTALLED_PYTHON" "$INSTALLED_ROOT$ROOT/tests/compat/smoke.py") || return 1
  echo "== pip uninstall of the base wheel"
  installed_pip uninstall -q -y orvane-sdk
  makers_files_intact || return 1
  out=$(cd "$INSTALLED_SITE" && find orvane -type f | sort | paste -sd' ')
  [ "$out" = "$(printf '%s\n' "orvane/dll/$lib" orvane/dll/fleet.json orvane/sdk/IPCDevice.py | sort | paste -sd' ')" ] ||
    { echo "error: left after uninstalling: $out"; return 1; }
  rm -rf "$INSTALLED_SITE/orvane"
  same_as_made || return 1
  echo "== both routes as they should be"
}

# ---- The Python suite on CPython 3.6: Linux, and Windows under wine ----

# The Python suite on Linux CPython 3.6, on the installed wheel.
run_python36_suite() {
  installed_suite PYTHONPATH="$WINDOWS_KIT/pytest36" PYTHONDONTWRITEBYTECODE=1
}

# The Python suite on the Windows CPython 3.6 under wine, on the installed
# wheels. The Windows interpreter cannot start ffprobe: the recording tests
# leave their files in <build>/recordings, which check_windows_recordings
# then probes on the Linux side.
run_windows_python_suite() {
  local recordings=$1/recordings
  rm -rf "$recordings"
  installed_suite PYTHONPATH="Z:$WINDOWS_KIT/pytest36" PYTHONDONTWRITEBYTECODE=1 QZ_RECORDINGS_TO_PROBE="Z:$recordings"
}

check_windows_recordings() {
  "$PYTHON" "$ROOT/tests/support/recordings.py" "$1/recordings"
}
