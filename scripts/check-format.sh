#!/usr/bin/env bash
# Fails when a C++ source or header of the tree is not formatted as .clang-format says;
# clang-format names each place.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t sources < <(scripts/list-sources.sh)
if [ ${#sources[@]} -eq 0 ]; then
  echo "check-format: no sources found" >&2
  exit 1
fi
if ! clang-format --dry-run --Werror "${sources[@]}"; then
  echo "check-format: not formatted as .clang-format says; run clang-format -i on the files above" >&2
  exit 1
fi
echo "check-format: every source is formatted"
