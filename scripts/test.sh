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
# Nothing beyond the loopback can be reached; the names tests looked up are listed.
bash scripts/loopback-only.sh ctest --preset "$preset" -j "$jobs"
