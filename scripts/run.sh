#!/usr/bin/env bash
# Installs what is missing, builds, and starts the desktop program on the virtual test stand.
# Pass other program options to override, e.g. scripts/run.sh --port none --camera /dev/video0
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
cd build
if [ "$#" -eq 0 ]; then
  set -- --simulate
fi
exec ./zonalyze "$@"
