#!/usr/bin/env bash
# Runs tests under a trace of their connections and lists every test that
# reached an address outside the loopback or asked the name resolver
# (scripts/net-check.py reads the trace). The tests run as with ctest; only
# the traced calls (connect, send*, process starts) stop for the tracer.
# Usage: scripts/net-check.sh [preset] [ctest arguments...]
#   e.g. scripts/net-check.sh default -L webdav -j4
# The trace stays in <build folder>/netcheck/. Exit status 1 when a test
# reached outside (or when a test failed), 0 otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=default
if [ $# -gt 0 ] && [[ $1 != -* ]]; then
  preset=$1
  shift
fi
# The presets' build folders (CMakePresets.json).
case $preset in
  default) build=build ;;
  *) build=build-$preset ;;
esac
out=$build/netcheck
mkdir -p "$out"
ctest --preset "$preset" --show-only=json-v1 "$@" >"$out/tests.json"
# The names each process asks the resolver library for (not under the
# sanitizer, whose runtime must come first).
rm -f "$out/names.txt"
names=()
if [ "$preset" != asan ] && cc -shared -fPIC -O2 -o "$out/names.so" scripts/net-check-names.c -ldl; then
  names=(env "LD_PRELOAD=$(pwd)/$out/names.so" "QV_NETCHECK_NAMES=$(pwd)/$out/names.txt")
fi
rc=0
"${names[@]}" strace -f --seccomp-bpf -q -e signal=none -s 96 \
  -e trace=connect,sendto,sendmsg,sendmmsg,execve,clone,clone3,fork,vfork \
  -o "$out/trace.txt" ctest --preset "$preset" "$@" || rc=$?
python3 scripts/net-check.py "$out/trace.txt" "$out/tests.json" "$out/names.txt" | tee "$out/report.txt" || rc=1
exit $rc
