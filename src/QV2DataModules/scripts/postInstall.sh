#!/bin/sh
# Runs after the program was installed: makes the folder of the file-system events daemon's
# job files for the user who installed it. Nothing here needs a privilege.
set -e
mkdir -p "${HOME}/.config/quorvex/jobs"
chmod 700 "${HOME}/.config/quorvex/jobs"
