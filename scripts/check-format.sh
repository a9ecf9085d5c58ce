#!/usr/bin/env bash
# Fails on a C++ source of src/, tests/ or bench/ that differs from .clang-format, and names it.
# Usage: scripts/check-format.sh [--fix]   (--fix: formats them in place)
set -euo pipefail
cd "$(dirname "$0")/.."
format=${CLANG_FORMAT:-clang-format}
if ! command -v "$format" >/dev/null; then
  echo "check-format: $format is missing (scripts/install-deps.sh installs it)" >&2
  exit 2
fi
list() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z -- 'src/*.h' 'src/*.cpp' 'tests/*.h' 'tests/*.cpp' 'bench/*.h' 'bench/*.cpp'
  else
    find src tests bench \( -name '*.h' -o -name '*.cpp' \) -print0
  fi
}
if [ "${1:-}" = "--fix" ]; then
  list | xargs -0 -r -n 50 -P "$(nproc)" "$format" -i
  exit 0
fi
# --dry-run -Werror prints each place that differs and fails the file.
if ! out=$(list | xargs -0 -r -n 50 -P "$(nproc)" "$format" --dry-run -Werror 2>&1); then
  files=$(printf '%s\n' "$out" | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' | sort -u)
  count=$(printf '%s\n' "$files" | grep -c . || true)
  printf '%s\n' "$out" | head -40
  echo "check-format: $count file(s) differ from .clang-format:" >&2
  printf '  %s\n' $files >&2
  echo "run scripts/check-format.sh --fix" >&2
  exit 1
fi
echo "check-format: every source follows .clang-format"
