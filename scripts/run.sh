#!/usr/bin/env bash
# Installs what is missing, builds, and starts Quorvex from the build tree.
# Stop it with Ctrl-C or `kill <pid>`: it shuts its modules and its database
# server down in order. Without a display it runs on Qt's offscreen platform.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target Quorvex QuorvexLocalAccount
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
fi
# Without a registration server a user folder without a user gets a local
# account, so that the program can start; QV_REGISTER=1 leaves the folder as it
# is, and the program's registration wizard registers against the server of the
# settings file.
if [ "${QV_REGISTER:-0}" != "1" ]; then
  build/app/bin/QuorvexLocalAccount
fi
exec build/app/bin/Quorvex "$@"
