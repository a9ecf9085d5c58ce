#!/usr/bin/env bash
# Installs every Debian 12 package Quorvex builds, runs and tests with.
# Idempotent: apt is only called when a package is missing.
set -euo pipefail

PACKAGES=(
  # build tools
  cmake ninja-build g++ pkg-config ccache git mold
  # Qt 5.15
  qtbase5-dev qtbase5-dev-tools libqt5sql5-mysql libqt5xmlpatterns5-dev libqt5webkit5-dev
  # the catalogues in Translations/: lrelease and its CMake module, and the toolkit's own
  qttools5-dev qttools5-dev-tools qttranslations5-l10n
  # cryptography
  libqca-qt5-2-dev libqca-qt5-2-plugins libssl-dev
  # compression and archives
  zlib1g-dev libminizip-dev libquazip1-qt5-dev
  # rule engine
  libclips-dev
  # desktop integration: folder icons (gio), authorised commands (pkexec) and the desktop's
  # default opener of files and folders (xdg-open); the X display's window list (xcb), so that the
  # side window covers no other program's window
  libglib2.0-bin pkexec xdg-utils libxcb1-dev
  # the desktop's icons for the tool bars, tabs and status icons (the shipped pictures are the
  # fallback); a bare machine and the offscreen tests get them from this theme
  adwaita-icon-theme
  # database server and client
  mariadb-server mariadb-client libmariadb-dev
  # WebDAV test servers (openssl: their self-signed certificate): Apache mod_dav, lighttpd
  # mod_webdav and nginx with dav and dav_ext, each started privately by the tests
  apache2 openssl lighttpd lighttpd-mod-webdav nginx libnginx-mod-http-dav-ext
  # a private message bus for the network-state tests (the system bus stands in for) and the
  # tray's notification tests (a session bus with a notification service of the test's own)
  dbus-daemon
  # the real program's window under a virtual X server (xvfb-run needs xauth), beside another
  # window under a window manager, with the tools that read and move the focus there
  xvfb xauth openbox x11-utils xdotool
  # benchmarks (curl: the own protocol's and the upload benchmarks measure it beside the client)
  libbenchmark-dev curl
  # the two-device benchmark compares a crypt remote of rclone over the same WebDAV server; the
  # blob-part tests run its WebDAV server as a depot that keeps a ranged write as the whole file
  rclone
  # fuzz targets (libFuzzer)
  clang libclang-rt-14-dev
  # the format check of the C++ sources (scripts/check-format.sh)
  clang-format
  # the tests' network namespace with only the loopback and its name recorder
  # (scripts/loopback-only.sh), and the trace of the tests' connections (scripts/net-check.sh)
  iproute2 python3 strace
  # the stacks of a program that an end-to-end test saw not end in time
  gdb
)

missing=()
for p in "${PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  if [[ $status != *"install ok installed"* ]]; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
# The packaged database and web services must not start on their own: the
# program and the tests start their own private instances.
if [ ! -e /usr/sbin/policy-rc.d ]; then
  printf '#!/bin/sh\nexit 101\n' | $SUDO tee /usr/sbin/policy-rc.d >/dev/null
  $SUDO chmod +x /usr/sbin/policy-rc.d
  trap '$SUDO rm -f /usr/sbin/policy-rc.d' EXIT
fi
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
