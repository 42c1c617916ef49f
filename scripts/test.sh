#!/usr/bin/env bash
# Installs what is missing, checks the layering and the formatting, builds, and runs every test:
# once in a normal build and once with AddressSanitizer, UndefinedBehaviorSanitizer and the
# assertions on, then short libFuzzer runs over the parsers. Ends non-zero on any failure; a failed
# check ends the run before anything is built.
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
# The sanitizer build keeps its assertions (no NDEBUG, optimised as the other): the invariants are
# checked in one of the two runs.
run_suite build-sanitize -DRAVLET_SANITIZE=ON -DRAVLET_BENCH=OFF \
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g"

# Fuzzing: each parser's libFuzzer target (a clang tree of its own) runs briefly over a scratch
# copy of its seed corpus, so new inputs never land in the repository. A crash or a broken
# invariant fails the run and leaves the input that caused it next to the log.
run_fuzz() {
  local dir=build-fuzz
  echo "== building $dir"
  if ! CC=clang CXX=clang++ scripts/build.sh "$dir" -DRAVLET_FUZZ=ON -DRAVLET_BENCH=OFF; then
    status=1
    return
  fi
  local work="$dir/runs"
  rm -rf "$work"
  mkdir -p "$work"
  for target in entry_summary clipboard_text x11_settings text_document clipboard_reader clipboard_multiple; do
    echo "== fuzzing $target"
    cp -r "tests/fuzz/corpus/$target" "$work/$target"
    if ! "$dir/tests/fuzz/${target}_fuzz" -max_total_time=10 -runs=1000000 -max_len=4096 \
        -artifact_prefix="$work/$target-" "$work/$target" > "$work/$target.log" 2>&1; then
      tail -n 40 "$work/$target.log"
      echo "fuzzing $target failed; input and log in $work"
      status=1
    fi
  done
}
run_fuzz

exit $status
