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
# Nothing beyond the loopback can be reached; a name looked up fails the run (QV_NAMES_FAIL=0 only lists them).
QV_NAMES_FAIL=${QV_NAMES_FAIL:-1} bash scripts/loopback-only.sh ctest --preset "$preset" -j "$jobs"
