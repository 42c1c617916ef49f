#!/usr/bin/env bash
# Installs what is missing, builds Ravlet and starts it on the current X display.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=Release -DRAVLET_BENCH=OFF
exec build/mainwin/ravlet "$@"
