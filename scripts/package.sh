#!/usr/bin/env bash
# Builds the Debian package: package.sh [BUILD_DIR] -> BUILD_DIR/ravlet_<version>_<arch>.deb
# (BUILD_DIR defaults to build-package). Needs dpkg-dev and file (dpkg-shlibdeps).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-package}
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRAVLET_BENCH=OFF > /dev/null
cmake --build "$dir" --target ravlet ravlet_data
(cd "$dir" && cpack -G DEB > /dev/null)
ls "$dir"/ravlet_*.deb
