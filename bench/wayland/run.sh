#!/usr/bin/env bash
# The Wayland benchmark: Ravlet (its native Wayland driver, which sees every copy through
# data-control without the focus) side by side with wl_clip_watcher, the least a clipboard
# history can do there, in one run on a private headless sway, driven by wl_bench_owner. Prints
# each figure for the two, the ratio Ravlet / minimal and the target. Figures, not pass/fail: the
# exit status only says whether the run itself worked.
#
# --before REF also builds Ravlet as commit REF has it (from `git archive`, in a build folder of
# its own) and runs it in the same rounds, for a change's figures before and after in one run.
set -euo pipefail
cd "$(dirname "$0")/../.."

before_ref=
if [ "${1:-}" = "--before" ] && [ -n "${2:-}" ]; then
  before_ref=$2
fi

scripts/install-deps.sh

launcher=()
if command -v ccache > /dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
build=build-bench-wayland
echo "== building Ravlet and the benchmark programs (Release, in $build)"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRAVLET_BENCH=ON "${launcher[@]}" > /dev/null
cmake --build "$build" -j "$(nproc)" --target ravlet ravlet_program wl_clip_watcher wl_bench_owner > /dev/null
programs=(ravlet minimal)
if [ -n "$before_ref" ]; then
  before_dir=build-bench-wayland-before
  echo "== building Ravlet as $before_ref has it (Release, in $before_dir)"
  # git archive gives every file its commit's time, older than the objects of another commit
  # built here before: the build starts afresh, or it would link those.
  rm -rf "$before_dir"
  mkdir -p "$before_dir/src"
  git archive "$before_ref" | tar -x -C "$before_dir/src"
  cmake -S "$before_dir/src" -B "$before_dir/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRAVLET_BENCH=OFF \
    "${launcher[@]}" > /dev/null
  cmake --build "$before_dir/build" -j "$(nproc)" --target ravlet ravlet_program > /dev/null
  programs=(ravlet minimal before)
fi

ravlet=$build/program/ravlet
minimal=$build/bench/wayland/wl_clip_watcher
owner=$build/bench/wayland/wl_bench_owner
work=$(mktemp -d)
chmod 755 "$work"
pids=()
sway_pid=
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null || true; done
  if [ -n "$sway_pid" ]; then
    kill "$sway_pid" 2> /dev/null || true
    wait "$sway_pid" 2> /dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# 1. A private headless sway, as the Wayland tests start it: software rendering, no input
#    devices, its own runtime folder. sway refuses root: then it runs as nobody, and our clients
#    (root) reach its socket by path anyway.
runtime=$work/sway
client_runtime=$work/client
mkdir -m 700 "$runtime" "$client_runtime"
cat > "$work/config" << 'EOF'
output HEADLESS-1 resolution 1024x768
default_border none
default_floating_border none
EOF
chmod 644 "$work/config"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  chown nobody: "$runtime"
  as_user=(setpriv --reuid="$(id -u nobody)" --regid="$(id -g nobody)" --clear-groups)
fi
env -u WAYLAND_DISPLAY -u DISPLAY -u SWAYSOCK XDG_RUNTIME_DIR="$runtime" HOME="$work" \
  WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
  "${as_user[@]}" sway -c "$work/config" > "$work/sway.log" 2>&1 &
sway_pid=$!
socket=
ipc=
for _ in $(seq 400); do
  socket=$(find "$runtime" -maxdepth 1 -name 'wayland-*' ! -name '*.lock' | head -1)
  ipc=$(find "$runtime" -maxdepth 1 -name 'sway-ipc.*' | head -1)
  [ -n "$socket" ] && [ -n "$ipc" ] && swaymsg -s "$ipc" -t get_version > /dev/null 2>&1 && break
  kill -0 "$sway_pid" 2> /dev/null || break
  sleep 0.05
done
if [ -z "$socket" ] || ! swaymsg -s "$ipc" -t get_version > /dev/null 2>&1; then
  echo "sway did not start:" >&2
  cat "$work/sway.log" >&2
  exit 1
fi
export WAYLAND_DISPLAY=$socket XDG_RUNTIME_DIR=$client_runtime SWAYSOCK=$ipc
unset DISPLAY XDG_ACTIVATION_TOKEN
echo "== sway $(swaymsg -t get_version -r | sed -n 's/.*"human_readable": *"\([^"]*\)".*/\1/p'), headless"

value() { grep "^$1 " "$2" 2> /dev/null | tail -1 | cut -d' ' -f2-; }
kib() { awk -v k="$1" '$1 == k":" {print $2}' "/proc/$2/smaps_rollup"; }

command_of() {  # name; sets $command to the program's command line
  case $1 in
    ravlet) command=("$ravlet" --backend wayland) ;;
    minimal) command=("$minimal") ;;
    before) command=("$before_dir/build/program/ravlet" --backend wayland) ;;
  esac
}
start_program() {  # name; sets $pid once it reads the selection and has settled
  command_of "$1"
  "${command[@]}" > /dev/null 2>&1 &
  pid=$!
  pids+=("$pid")
  # Some texts first: the first ones also load fonts, render glyphs and paint for the first time,
  # which is start-up, not capture.
  "$owner" fill --count 20 --size 10 > /dev/null
  sleep 1
}
stop_program() {
  kill "$pid" 2> /dev/null || true
  wait "$pid" 2> /dev/null || true
}

# 2. Start, in rounds that alternate the programs (so that whatever else the machine does weighs
#    on them alike), 12 starts each in all; the samples are pooled.
echo "== start, 4 rounds"
for _ in 1 2 3 4; do
  for name in "${programs[@]}"; do
    command_of $name
    "$owner" start --runs 3 --samples "$work/$name.start_samples" -- "${command[@]}" > /dev/null || true
  done
done
for name in "${programs[@]}"; do
  sort -n "$work/$name.start_samples" 2> /dev/null |
    awk '{v[NR] = $1} END {if (NR) printf "start_median_us %d\nstart_runs %d\n", v[int((NR + 1) / 2)], NR}' \
      > "$work/$name.start"
done

# 3. Memory after 64 captures of 16,000 bytes: once for each program, one after the other.
for name in "${programs[@]}"; do
  echo "== $name: memory"
  start_program $name
  "$owner" fill --count 64 --size 16000 > "$work/$name.fill"
  sleep 1
  {
    echo "rss_kib $(kib Rss "$pid")"
    echo "pss_kib $(kib Pss "$pid")"
    # Where the PSS lies: the heap, the libraries, and shared memory (the window's wl_shm
    # buffers and the cursor images, which the compositor maps as well).
    echo "pss_anon_kib $(kib Pss_Anon "$pid")"
    echo "pss_file_kib $(kib Pss_File "$pid")"
    echo "pss_shmem_kib $(kib Pss_Shmem "$pid")"
  } > "$work/$name.memory"
  stop_program
done

# 4. Capture latency in rounds that alternate the programs (200 changes per size each in all), so
#    that whatever else the machine does weighs on both alike; the samples are pooled. A sample is
#    "asked written" in microseconds after set_selection, or "-" when the text was not asked for.
sizes="10 16000"
echo "== capture latency, 4 rounds"
for _ in 1 2 3 4; do
  for name in ravlet minimal; do
    start_program $name
    for size in $sizes; do
      "$owner" latency --count 50 --gap-ms 50 --size "$size" --samples "$work/$name.samples$size" \
        >> "$work/$name.latency$size"
    done
    stop_program
  done
done
pooled() {  # samples file, column, statistic name; prints "NAME_median_us V" and "NAME_p95_us V"
  awk -v c="$2" '$1 != "-" && $c != "-" && $c != "" {print $c}' "$1" | sort -n |
    awk -v s="$3" '{v[NR] = $1} END {if (NR) {
      printf "%s_median_us %d\n", s, v[int((NR + 1) / 2)]; printf "%s_p95_us %d\n", s, v[int(NR * 0.95 + 0.5)] } }'
}
for name in ravlet minimal; do
  for size in $sizes; do
    samples=$work/$name.samples$size
    {
      awk '{n += ($1 != "-")} END {printf "captured_pct %.1f\n", NR ? 100 * n / NR : 0}' "$samples"
      pooled "$samples" 1 asked
      pooled "$samples" 2 written
      # Requests per change over the rounds: each round printed its own mean over equal counts.
      grep '^requests_per_change ' "$work/$name.latency$size" |
        awk '{s += $2} END {if (NR) printf "requests_per_change %.2f\n", s / NR}'
    } > "$work/$name.pooled$size"
  done
done

# 5. The table.
row() {  # label, key, file suffix, scale divisor, target
  local r m
  r=$(value "$2" "$work/ravlet.$3" || true)
  m=$(value "$2" "$work/minimal.$3" || true)
  awk -v label="$1" -v r="${r:-nan}" -v m="${m:-nan}" -v d="$4" -v target="$5" 'BEGIN {
    rs = (r == "nan") ? "-" : sprintf("%.3f", r / d); ms = (m == "nan") ? "-" : sprintf("%.3f", m / d)
    ratio = (r != "nan" && m != "nan" && m + 0 != 0) ? sprintf("%.2f", r / m) : "-"
    printf "%-40s %12s %12s %8s   %s\n", label, rs, ms, ratio, target }'
}
echo
printf "%-40s %12s %12s %8s   %s\n" "figure" "Ravlet" "minimal" "ratio" "target"
row "start until the text is asked (ms)" start_median_us start 1000 "Ravlet <= 1.5x minimal"
row "resident after 64 x 16,000 B (MiB)" rss_kib memory 1024 "-"
row "proportional (PSS) (MiB)" pss_kib memory 1024 "-"
row "  PSS anonymous (MiB)" pss_anon_kib memory 1024 "-"
row "  PSS files (MiB)" pss_file_kib memory 1024 "-"
row "  PSS shared memory (MiB)" pss_shmem_kib memory 1024 "-"
for size in $sizes; do
  row "capture latency $size B median (ms)" asked_median_us "pooled$size" 1000 "Ravlet <= 1.5x minimal"
  row "capture latency $size B p95 (ms)" asked_p95_us "pooled$size" 1000 "Ravlet < 1 ms"
  row "until written $size B median (ms)" written_median_us "pooled$size" 1000 "-"
  row "captured $size B (%)" captured_pct "pooled$size" 1 "100"
  row "requests per change $size B" requests_per_change "pooled$size" 1 "ideal 1"
done
if [ -n "$before_ref" ]; then
  # The same figures of Ravlet as REF has it, beside this tree's and the minimal watcher's.
  before_row() {  # label, key, file suffix, scale divisor
    local r b m
    r=$(value "$2" "$work/ravlet.$3" || true)
    b=$(value "$2" "$work/before.$3" || true)
    m=$(value "$2" "$work/minimal.$3" || true)
    awk -v label="$1" -v r="${r:-nan}" -v b="${b:-nan}" -v m="${m:-nan}" -v d="$4" 'BEGIN {
      f = "%.3f"; rs = (r == "nan") ? "-" : sprintf(f, r / d); bs = (b == "nan") ? "-" : sprintf(f, b / d)
      ratio = (b != "nan" && m != "nan" && m + 0 != 0) ? sprintf("%.2f", b / m) : "-"
      printf "%-40s %12s %12s %8s\n", label, bs, rs, ratio }'
  }
  echo
  printf "%-40s %12s %12s %8s\n" "Ravlet as $before_ref has it" "before" "after" "before/minimal"
  before_row "start until the text is asked (ms)" start_median_us start 1000
  before_row "resident after 64 x 16,000 B (MiB)" rss_kib memory 1024
  before_row "proportional (PSS) (MiB)" pss_kib memory 1024
  echo "start runs timed before: $(value start_runs "$work/before.start") of 12"
fi
echo "start runs timed: Ravlet $(value start_runs "$work/ravlet.start") of 12, minimal $(value start_runs "$work/minimal.start") of 12"
echo "texts read in the memory fill: Ravlet $(value fill_read "$work/ravlet.fill") of 64, minimal $(value fill_read "$work/minimal.fill") of 64"
echo "requests by type (10 B, last round): Ravlet $(value requests_by_type "$work/ravlet.latency10"); minimal $(value requests_by_type "$work/minimal.latency10")"
