#!/usr/bin/env bash
# Runs a command (the tests) where nothing beyond this machine's loopback can be
# reached: a network namespace of its own with only the loopback, whose name
# server is a local recorder that answers "no such name" to every query. Every
# name the command looked up other than localhost is listed at the end; with
# QV_NAMES_FAIL=1 such a look-up fails the run. Where such a namespace cannot be
# made (not root), the command runs as it is.
# Usage: scripts/loopback-only.sh <command> [arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${QV_IN_LOOPBACK_NAMESPACE:-}" != 1 ]; then
  if [ "$(id -u)" -ne 0 ] || ! unshare -n -m true 2>/dev/null; then
    echo "loopback-only: no network namespace here (needs root); running with the machine's network" >&2
    exec "$@"
  fi
  QV_IN_LOOPBACK_NAMESPACE=1 exec unshare -n -m bash "$(pwd)/scripts/loopback-only.sh" "$@"
fi

# Inside the namespace.
ip link set lo up
state=$(mktemp -d)
trap 'rm -rf "$state"' EXIT
echo "nameserver 127.0.0.1" >"$state/resolv.conf"
mount --bind "$state/resolv.conf" /etc/resolv.conf
python3 scripts/dns_recorder.py "$state/names.txt" "$state/ready" &
recorder=$!
for _ in $(seq 100); do [ -e "$state/ready" ] && break; sleep 0.1; done
[ -e "$state/ready" ] || { echo "loopback-only: the name recorder did not start" >&2; exit 1; }
rc=0
"$@" || rc=$?
kill "$recorder" 2>/dev/null || true
# no-such-depot.invalid is the one name a test looks up on purpose, to see a name that does not
# resolve named as such (".invalid" never resolves anywhere).
names=$(grep -v -E '^(localhost|localhost\.localdomain|ip6-localhost|no-such-depot\.invalid) ' "$state/names.txt" 2>/dev/null | sort | uniq -c || true)
if [ -n "$names" ]; then
  echo "loopback-only: names looked up through the name server (count, name, query type):"
  echo "$names"
  if [ "${QV_NAMES_FAIL:-0}" = 1 ] && [ $rc -eq 0 ]; then rc=1; fi
fi
exit $rc
