#!/usr/bin/env bash
# The real program on a local account's road: it must look up no name and open no connection beyond
# the loopback (no registration, balance, update, media, log or notification server is asked
# without an address the user set). First the program of a fresh local account is watched for a
# while; then a fresh local account makes a space through the space wizard on a WebDAV depot on
# 127.0.0.1, opens the invitation list, changes the depot's address, removes a member and looks in
# the Help menu (QuorvexTestQuietWizard drives the test device's windows). Both run in a network namespace of its own that holds only the loopback
# (scripts/loopback-only.sh, whose name recorder fails the run on any name looked up), under a
# trace of their connections (strace, read by scripts/net-check.py) and with the resolver calls of
# every process noted (scripts/net-check-names.c).
# Usage: quiet-local-account.sh <program folder> <seconds> <work folder>
set -euo pipefail
script=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
root=$(cd "$(dirname "$0")/../.." && pwd)
if [ "${QV_QUIET_INNER:-}" != 1 ]; then
  # A namespace of its own also inside the suite's: its recorder sees only this run.
  unset QV_IN_LOOPBACK_NAMESPACE
  QV_QUIET_INNER=1 QV_NAMES_FAIL=1 exec bash "$root/scripts/loopback-only.sh" bash "$script" "$@"
fi

bin=$1
seconds=$2
work=$(realpath -m "$3")
bin=$(realpath "$bin")
rm -rf "$work"
mkdir -p "$work/home" "$work/run"
chmod 700 "$work/run"

# The trace needs ptrace: a run that is itself traced (scripts/net-check.sh) cannot take it.
if ! strace -f -q -o /dev/null true 2>/dev/null; then
  echo "no strace here (or this run is traced already): skipped"
  exit 77
fi
# The resolver calls of every process (not under the sanitizer, whose runtime must come first;
# the namespace's name recorder still sees every look-up there).
# (The libraries are read whole first: under pipefail, a grep -q that stops at its match can end
# ldd with a broken pipe and the test would take the build for one without the sanitizer.)
names=()
deps=$(ldd "$bin/Quorvex" 2>/dev/null || true)
if [[ $deps != *libasan* ]] \
  && cc -shared -fPIC -O2 -o "$work/names.so" "$root/scripts/net-check-names.c" -ldl 2>/dev/null; then
  names=(env "LD_PRELOAD=$work/names.so" "QV_NETCHECK_NAMES=$work/names.txt")
fi

export HOME=$work/home XDG_RUNTIME_DIR=$work/run QT_QPA_PLATFORM=offscreen
"$bin/QuorvexLocalAccount" newcomer quiet-device
# The debug log tells that the start-up went through to the window.
touch "$HOME/.qv2/loglevel_debug"
# A sanitizer build's leak check cannot run under the tracer (it ends the program with 1 at its
# exit); the other suites check leaks.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

"${names[@]}" strace -f --seccomp-bpf -q -e signal=none -s 96 \
  -e trace=connect,sendto,sendmsg,sendmmsg,execve,clone,clone3,fork,vfork -o "$work/trace.txt" \
  bash -c 'echo $$ >"$1"; exec "$2"' quiet "$work/program.pid" "$bin/Quorvex" >"$work/program.out" 2>&1 &
tracer=$!

# The program's own process id (the shell above becomes the program).
for _ in $(seq 600); do [ -s "$work/program.pid" ] && break; sleep 0.1; done
program=$(cat "$work/program.pid")
echo "watching the program (pid $program) for $seconds s"
sleep "$seconds"

rc=0
if ! kill -0 "$program" 2>/dev/null; then
  echo "FAIL: the program ended before the watch was over (see $work/program.out)"
  rc=1
elif ! grep -q "showMainWindowAtStart" "$HOME/.qv2/logs/MainThread_log.log" 2>/dev/null; then
  echo "FAIL: the program did not finish its start-up within $seconds s"
  rc=1
fi
kill -TERM "$program" 2>/dev/null || true
# It shuts its modules and its database server down in order.
for _ in $(seq 1200); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$program" 2>/dev/null; then
  echo "FAIL: the program did not end within 120 s of TERM"
  kill -KILL "$program" 2>/dev/null || true
  rc=1
fi
wait "$tracer" || { echo "FAIL: the program ended with $?"; rc=1; }

echo '{"tests": []}' >"$work/tests.json"
python3 "$root/scripts/net-check.py" "$work/trace.txt" "$work/tests.json" "$work/names.txt" || rc=1

# The space wizard's road. The names file of its own, so the report tells the two roads apart.
road=$work/road
mkdir -p "$road/home"
if [ ! -x "$bin/QuorvexTestQuietWizard" ]; then
  echo "FAIL: $bin/QuorvexTestQuietWizard is not built"
  exit 1
fi
road_names=()
if [ ${#names[@]} -gt 0 ]; then
  road_names=(env "LD_PRELOAD=$work/names.so" "QV_NETCHECK_NAMES=$road/names.txt")
fi
echo "the space wizard's road"
if ! HOME=$road/home QV_QUIET_PICTURES=$road/pictures "${road_names[@]}" \
  strace -f --seccomp-bpf -q -e signal=none -s 96 \
  -e trace=connect,sendto,sendmsg,sendmmsg,execve,clone,clone3,fork,vfork -o "$road/trace.txt" \
  "$bin/QuorvexTestQuietWizard" >"$road/output.txt" 2>&1; then
  echo "FAIL: the space wizard's road failed:"
  grep -E '^(FAIL|QWARN|Totals)' "$road/output.txt" | head -40 || true
  rc=1
fi
python3 "$root/scripts/net-check.py" "$road/trace.txt" "$work/tests.json" "$road/names.txt" || rc=1
exit $rc
