#!/usr/bin/env bash
# Checks that every C++ file under src/ and tests/cpp/ is as clang-format
# writes it with the root's .clang-format, and lists the files that are not.
# With --fix, rewrites those files instead. The style is that of Debian 12's
# clang-format (version 14); other versions may format some lines otherwise.
set -euo pipefail
source "$(dirname "$0")/lib/settings.sh"
source "$(dirname "$0")/lib/packages.sh"
settings
ensure_packages "${FORMAT_PACKAGES[@]}"
cd "$ROOT"
mapfile -t files < <(find src tests/cpp -type f \( -name '*.cpp' -o -name '*.h' \) | LC_ALL=C sort)
echo "== $(clang-format --version | head -n 1): ${#files[@]} files"
if [ "${1:-}" = --fix ]; then
  clang-format -i -- "${files[@]}"
  exit 0
fi
differ=()
for file in "${files[@]}"; do
  clang-format --dry-run --Werror -- "$file" >/dev/null 2>&1 || differ+=("$file")
done
if [ ${#differ[@]} -ne 0 ]; then
  echo "== ${#differ[@]} files differ from clang-format's output (scripts/check_format.sh --fix rewrites them):"
  printf '   %s\n' "${differ[@]}"
  exit 1
fi
echo "== all files as clang-format writes them"
