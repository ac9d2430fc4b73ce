# shellcheck shell=bash
# Running the suites and the demonstration, and the results of the runs so
# far, one line each in RESULTS (with the number of failed runs in FAILURES),
# for the summary at the end.

# record <label> <log> <command...>: runs one suite with its output also in
# <log>, and keeps its closing count line (CTest's or pytest's).
record() {
  local label=$1 log=$2 status=0 counts
  shift 2
  "$@" 2>&1 | tee "$log" || status=$?
  counts=$(tr -d '\r' <"$log" | grep -E '^(=+ )?[0-9]+ (passed|failed|error)|tests passed|tests failed out of' | tail -n 1 || true)
  [ "$status" -eq 0 ] || { FAILURES=$((${FAILURES:-0} + 1)); counts="FAILED (status $status, see $log) ${counts}"; }
  [ -n "$counts" ] || counts=ok
  RESULTS+=("$label: $counts")
  return 0
}

# pytest's options for every run: quiet, no cache in the tree, and the
# failures listed by name at the end.
PYTEST_OPTIONS=(-q -p no:cacheprovider -rfE)

# run_suite <folder> <root> <interpreter> [VAR=value...]: the Python suite,
# run from <folder> with <interpreter> in the given environment; <root> is
# how the interpreter sees the Unix root: nothing natively, "Z:" under wine.
run_suite() {
  local dir=$1 root=$2 python=$3
  shift 3
  (cd "$dir" && env "$@" "$python" -m pytest "${PYTEST_OPTIONS[@]}" "$root$ROOT/tests")
}

# python_suite <stage> <root> <interpreter> [VAR=value...]: the Python suite
# on the staged tree <stage>, run from its build folder.
python_suite() {
  local stage=$1 root=$2 python=$3
  shift 3
  run_suite "$(dirname "$stage")" "$root" "$python" QZ_STAGE_DIR="$root$stage" "$@"
}

# demonstration <stage> <root> <interpreter> [VAR=value...]: the
# demonstration on <stage>, the same way; with the stage "installed", on the
# package the interpreter has installed, run from the folder of INSTALLED
# (scripts/lib/installs.sh).
demonstration() {
  local stage=$1 root=$2 python=$3
  shift 3
  if [ "$stage" = installed ]; then
    (cd "$INSTALLED_WORK" && env "$@" "$python" "$root$ROOT/examples/demo.py")
  else
    (cd "$(dirname "$stage")" && env PYTHONPATH="$root$stage" "$@" "$python" "$root$ROOT/examples/demo.py")
  fi
}
