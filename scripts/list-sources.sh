#!/usr/bin/env bash
# Prints the C and C++ sources and headers of the tree, one path from the root per line: those git
# tracks or would track (new, not ignored) and that are there; outside a git checkout, every one
# but the build trees.
set -euo pipefail
cd "$(dirname "$0")/.."

if git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
  git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' '*.c' '*.cc' '*.hpp' |
    while IFS= read -r f; do if [ -e "$f" ]; then printf '%s\n' "$f"; fi; done
else
  find . \( -path './build*' -o -path './.git' \) -prune -o -type f \
    \( -name '*.cpp' -o -name '*.h' -o -name '*.c' -o -name '*.cc' -o -name '*.hpp' \) -print | sed 's|^\./||'
fi
