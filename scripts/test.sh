#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
# Usage: scripts/test.sh [preset]   (default, asan or release)
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
bash scripts/install-deps.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
jobs=$(nproc)
# A test per core, within the memory at hand: each test names what its programs hold (tenths of a
# gigabyte, see qv_test_memory), and CTest starts no test beyond what is left of the memory the
# machine has free now, less a tenth and a gigabyte for the rest of it (QV_TEST_MEMORY_MB sets it).
if [ -n "${QV_TEST_MEMORY_MB:-}" ]; then
  memory=$((QV_TEST_MEMORY_MB / 100))
else
  memory=$(awk '/^MemAvailable:/ { print int($2 / 1024 / 100 * 0.9) - 10 }' /proc/meminfo)
fi
# Never less than the largest test's need (the sanitizer build's three devices): it runs alone then.
[ "$memory" -ge 30 ] 2>/dev/null || memory=30
resources=$(mktemp "${TMPDIR:-/tmp}/qv-test-resources.XXXXXX.json")
trap 'rm -f "$resources"' EXIT
printf '{"version": {"major": 1, "minor": 0}, "local": [{"memory": [{"id": "0", "slots": %d}]}]}\n' \
  "$memory" >"$resources"
# Nothing beyond the loopback can be reached; a name looked up fails the run (QV_NAMES_FAIL=0 only lists them).
QV_NAMES_FAIL=${QV_NAMES_FAIL:-1} bash scripts/loopback-only.sh ctest --preset "$preset" -j "$jobs" \
  --resource-spec-file "$resources"
