#!/usr/bin/env bash
# Installs what is missing, checks the layering and the formatting, builds, and runs every test:
# once in a normal build and once with AddressSanitizer and UndefinedBehaviorSanitizer. Ends
# non-zero on any failure; a failed check ends the run before anything is built.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

echo "== checking includes against the layers"
scripts/check-layering.sh || { echo "== stopped: an include crosses a layer (see above)" >&2; exit 1; }
echo "== checking the formatting"
scripts/check-format.sh || { echo "== stopped: sources not formatted (see above)" >&2; exit 1; }

status=0
run_suite() {
  local dir=$1; shift
  echo "== building $dir"
  scripts/build.sh "$dir" "$@"
  echo "== testing $dir"
  ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" --timeout 300 || status=1
}

run_suite build
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run_suite build-sanitize -DRAVLET_SANITIZE=ON -DRAVLET_BENCH=OFF
exit $status
