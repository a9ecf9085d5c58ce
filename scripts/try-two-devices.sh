#!/usr/bin/env bash
# Two Quorvex windows on one machine, sharing a space through a private WebDAV depot:
#
#     bash scripts/try-two-devices.sh
#
# Starts Apache with mod_dav on 127.0.0.1 (a free port, a folder of its own) and two Quorvex
# programs, "device-a" and "device-b" of one local user "newcomer", each with its own HOME and
# its own database server. Create a space in window A with the space wizard on the depot the
# script names; A's settings window backs the space access file up into a folder, and B imports
# it in its settings window and rejoins from it, all through the windows (the script only says
# each step and waits for the file).
# The windows are placed side by side (-geometry). Closing (Ctrl-C, or both windows quit) stops
# both programs and the depot and removes the folder; --keep leaves the folder for a look afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BIN="$ROOT/build/app/bin"
KEEP=0
for arg in "$@"; do
  case "$arg" in
    --keep) KEEP=1 ;;
    --no-build) NO_BUILD=1 ;;
    *) echo "usage: $0 [--keep] [--no-build]" >&2; exit 2 ;;
  esac
done

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: run it on a desktop, or under a virtual X server: xvfb-run -a bash $0" >&2
  exit 2
fi

if [ -z "${NO_BUILD:-}" ]; then
  bash scripts/install-deps.sh
  cmake --preset default >/dev/null
  cmake --build --preset default --target Quorvex QuorvexLocalAccount QuorvexFSEventsDaemon
fi

# The folder must be enterable by the depot's user (www-data when run as root).
WORK=$(mktemp -d /tmp/quorvex-two-devices.XXXXXX)
chmod 755 "$WORK"
PIDS=()
APACHE_PID=

stop_all() {
  trap - EXIT INT TERM
  echo
  echo "Stopping ..."
  # The programs shut their modules and database servers down in order on TERM.
  for pid in "${PIDS[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${PIDS[@]}"; do
    for _ in $(seq 1 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  if [ -n "$APACHE_PID" ]; then
    kill -TERM "$APACHE_PID" 2>/dev/null || true
    wait "$APACHE_PID" 2>/dev/null || true
  fi
  if [ "$KEEP" = 1 ]; then
    echo "Kept: $WORK"
  else
    rm -rf "$WORK"
  fi
}
trap stop_all EXIT
trap 'exit 130' INT TERM

# A port on 127.0.0.1 that nothing answers on now (Apache's start tells whether it stayed free).
free_port() {
  local port
  while :; do
    port=$((20000 + RANDOM % 40000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then echo "$port"; return; fi
  done
}

wait_for_port() {
  for _ in $(seq 1 150); do
    if (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; then return 0; fi
    sleep 0.1
  done
  return 1
}

# --- The depot: Apache with mod_dav, serving $WORK/dav/htdocs/depot/ ---------------------------
DAV="$WORK/dav"
mkdir -p "$DAV/htdocs/depot" "$DAV/lock" "$DAV/log" "$DAV/run"
PORT=$(free_port)
MODULES=/usr/lib/apache2/modules
{
  echo "ServerRoot $DAV"
  echo "ServerName 127.0.0.1"
  echo "Listen 127.0.0.1:$PORT"
  echo "PidFile $DAV/run/httpd.pid"
  echo "DefaultRuntimeDir $DAV/run"
  echo "ErrorLog $DAV/log/error.log"
  echo "LogLevel warn"
  for module in mpm_event authz_core dav dav_fs; do
    echo "LoadModule ${module}_module $MODULES/mod_${module}.so"
  done
  if [ "$(id -u)" = 0 ]; then echo "User www-data"; echo "Group www-data"; fi
  echo "StartServers 1"
  echo "ServerLimit 2"
  echo "ThreadsPerChild 16"
  echo "MaxRequestWorkers 32"
  echo "LimitRequestBody 0"
  echo "DavLockDB $DAV/lock/DavLock"
  echo "DocumentRoot $DAV/htdocs"
  echo "<Directory $DAV/htdocs>"
  echo "  Require all granted"
  echo "  Dav On"
  echo "  Options None"
  echo "  AllowOverride None"
  echo "</Directory>"
} > "$DAV/httpd.conf"
if [ "$(id -u)" = 0 ]; then chown -R www-data:www-data "$DAV/htdocs" "$DAV/lock" "$DAV/log"; fi
/usr/sbin/apache2 -f "$DAV/httpd.conf" -DFOREGROUND &
APACHE_PID=$!
if ! wait_for_port "$PORT" || ! kill -0 "$APACHE_PID" 2>/dev/null; then
  echo "The depot did not start:" >&2
  cat "$DAV/log/error.log" >&2 || true
  exit 1
fi
DEPOT="http://127.0.0.1:$PORT/depot/"

# --- Two devices of one user, each with its own home and database server ----------------------
start_device() {
  local name=$1 home="$WORK/$1"
  mkdir -p "$home" "$WORK/run-$name"
  chmod 700 "$WORK/run-$name"
  HOME="$home" XDG_RUNTIME_DIR="$WORK/run-$name" "$BIN/QuorvexLocalAccount" newcomer "$name" >/dev/null
  HOME="$home" XDG_RUNTIME_DIR="$WORK/run-$name" "$BIN/Quorvex" -geometry "$2" >"$WORK/$name.out" 2>&1 &
  PIDS+=($!)
}
start_device device-a 780x900+0+0
start_device device-b 780x900+810+0

# The folder A's settings window backs the space access files up into: as if it were a stick
# carried over to B, whose settings window imports from it.
CARRY="$WORK/carry"
mkdir -p "$CARRY"
SPACES_B="$WORK/device-b/Documents/Quorvex Spaces"
cat <<EOF

Two Quorvex windows are starting: device-a (left) and device-b (right), one local user "newcomer",
and a WebDAV depot at $DEPOT (no user name, no password). Homes and logs: $WORK
(A window's side window goes where it covers not the other window: with the two side by side, over
its own window's edge; "Side panel" hides it.)

In window A, make a space with the space wizard:
  1. "Create Space" (tool bar or "File" menu), then "CN" (a new space).
  2. Type a name; untick "Invite all my devices"; Server "Create a new WebDAV access …", "Next".
  3. In the WebDAV access dialog: WebDAV URL $DEPOT (user and password empty), "Next"
     (the compatibility test runs, then "The depot was created successfully."), "Finish".
  4. "Next", then "Finish": the space shows in window A.
Then back its space access file up through window A's settings window:
  5. "Tools" > "Settings", "Advanced preferences", tick "Back up access files".
  6. "..." beside "Space access files:", choose the folder $CARRY
     (it stands for a stick that carries the file to B). Type a pass phrase of your choice twice
     (at least 8 characters; it protects the copy on the stick), "OK", then close the settings
     window.

Waiting for the space access file in $CARRY ... (Ctrl-C stops everything)
EOF

ACCESS=
while [ -z "$ACCESS" ]; do
  for pid in "${PIDS[@]}"; do
    if ! kill -0 "$pid" 2>/dev/null; then echo "A Quorvex program ended; see $WORK/*.out" >&2; exit 1; fi
  done
  ACCESS=$(find "$CARRY" -maxdepth 1 -name '*.pss' -type f 2>/dev/null | head -n 1 || true)
  [ -n "$ACCESS" ] || sleep 1
done
cat <<EOF

A's space access file is in the carried folder: $ACCESS
It goes to B as it is. In window B:
  1. "Tools" > "Settings", "Advanced preferences", "Import space access files", choose that
     file, type the pass phrase chosen on A, "OK"; the box says it was imported. Close the
     settings window.
  2. "File" > "Join Space again", choose the imported file (the chooser opens in B's folder
     of space access files), "Accept". The file names A's folder, which is A's space here, so the
     page offers B's own folder for spaces instead: the space shows in window B, its folder under
     $SPACES_B/.

Put a file into A's space folder ($WORK/device-a/Documents/Quorvex Spaces/<name>/). Device A
takes it up live (its file-system daemon reports it); in window B press "Synchronize" (or wait
for its next poll): the file arrives in B's folder. The same works from B to A.
Ctrl-C here stops both programs and the depot.
EOF

# Until the user stops the script or both programs have ended.
while :; do
  alive=0
  for pid in "${PIDS[@]}"; do kill -0 "$pid" 2>/dev/null && alive=1; done
  [ "$alive" = 1 ] || break
  sleep 1
done
