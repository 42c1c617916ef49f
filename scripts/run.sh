#!/usr/bin/env bash
# Installs what is missing, builds Ravlet and starts it on the current X display.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# The same tree as the tests use, so switching between the two commands rebuilds nothing.
cmake -S . -B build -G Ninja > /dev/null
cmake --build build --target ravlet -j "$(nproc)"
exec build/program/ravlet
