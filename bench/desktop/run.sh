#!/usr/bin/env bash
# The desktop benchmark: Ravlet side by side with two floors in one run, on a private Xvfb with
# openbox, driven by clip_bench_owner: clip_watcher (the least a clipboard history can do on X)
# and bare_window (the least one with a window: the captured texts' first lines drawn with pango
# and cairo). Prints each figure for the three, the ratio Ravlet / minimal and the target.
# Figures, not pass/fail: the exit status only says whether the run itself worked.
#
# Capture latency also runs Ravlet built with RAVLET_PLAIN_TEXT_MEMORY (texts on the ordinary
# heap, nothing wiped), so that what the text arena and the wiping cost shows in the same run.
# With --latency-only only the capture latency is measured. With --storms-only [ROUNDS [BIG]] only
# the storms, in ROUNDS rounds (3 unless told) that alternate Ravlet and the watcher: each round a
# 1,000-change storm for each, and a BIG-change storm (100,000 unless told; 0 for none) for each in
# the first round. With --tail-only [ROUNDS] only the long capture run (the last part), in ROUNDS
# rounds (3 unless told). With --accessibility [ROUNDS [REF]] only what accessibility costs: Ravlet's start
# and memory without a session bus, on a private bus with accessibility off, and with it on (the
# accessibility bus of at-spi2-core, its tree walked once by a reader), in ROUNDS rounds (4 unless
# told), beside the watcher's start; with REF also Ravlet as commit REF has it (built from
# `git archive` in a folder of its own), without a bus and on the bus with accessibility off.
set -euo pipefail
cd "$(dirname "$0")/../.."

latency_only=no
storms_only=no
[ "${1:-}" = --latency-only ] && latency_only=yes
tail_only=no
if [ "${1:-}" = --tail-only ]; then
  tail_only=yes
  tail_rounds=${2:-3}
fi
accessibility_only=no
if [ "${1:-}" = --accessibility ]; then
  accessibility_only=yes
  accessibility_rounds=${2:-4}
  accessibility_before=${3:-}
fi
if [ "${1:-}" = --storms-only ]; then
  storms_only=yes
  storm_rounds=${2:-3}
  big_storm=${3:-100000}
fi

scripts/install-deps.sh

build=build-bench
echo "== building Ravlet and the benchmark programs (Release, in $build)"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRAVLET_BENCH=ON > /dev/null
cmake --build "$build" -j "$(nproc)" --target ravlet clip_watcher bare_window clip_bench_owner > /dev/null
plain_build=build-bench-plain
[ $storms_only = yes ] || [ $tail_only = yes ] || [ $accessibility_only = yes ] || {
echo "== building Ravlet without the text arena and the wiping (Release, in $plain_build)"
cmake -S . -B "$plain_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRAVLET_BENCH=OFF -DRAVLET_PLAIN_TEXT_MEMORY=ON > /dev/null
cmake --build "$plain_build" -j "$(nproc)" --target ravlet > /dev/null
}

ravlet=$build/program/ravlet
ravlet_plain=$plain_build/program/ravlet
minimal=$build/bench/desktop/clip_watcher
bare=$build/bench/desktop/bare_window
owner=$build/bench/desktop/clip_bench_owner
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# 1. A private display (Xvfb picks a free number and tells it once it accepts connections) with
#    openbox managing it.
exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp > /dev/null 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=:$(cat "$work/display")
unset XAUTHORITY
openbox --sm-disable > /dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q window && break; sleep 0.05; done
echo "== display $DISPLAY"

value() { grep "^$1 " "$2" 2> /dev/null | tail -1 | cut -d' ' -f2-; }
kib() { awk -v k="$1" '$1 == k":" {print $2}' "/proc/$2/smaps_rollup"; }
switches() { awk '/^(voluntary|nonvoluntary)_ctxt_switches:/ {n += $2} END {print n}' "/proc/$1/status"; }

start_program() {  # program; sets $pid once it reads the clipboard and has settled
  "$1" > /dev/null 2>&1 &
  pid=$!
  pids+=($pid)
  # Some texts first: the first ones also load fonts, render glyphs and paint for the first time,
  # which is start-up, not capture.
  "$owner" fill --count 20 --size 10 > /dev/null
  sleep 1
}
stop_program() {
  kill "$pid" 2> /dev/null || true
  wait "$pid" 2> /dev/null || true
}

# The storms alone, in rounds that alternate the programs: each program starts afresh with a full
# history (64 texts of 16,000 bytes, as in the full run) before each storm.
storm_once() {  # name program count round
  local out=$work/$1.storm$3.$4 ping_window=0
  start_program "$2"
  "$owner" fill --count 64 --size 16000 > /dev/null
  sleep 1
  [ "$1" = ravlet ] && ping_window=$(xdotool search --name '^Ravlet6$' | head -1)
  "$owner" storm --count "$3" --pid $pid --ping-window "${ping_window:-0}" > "$out"
  stop_program
  printf "%-8s %7s round %s: read %6s %% (missed unasked %s, asked %s)  CPU/change %7s us  CPU/read %7s us  pings %s/%s  slowest ping %s ms  time %s ms\n" \
    "$1" "$3" "$4" "$(value storm_read_pct "$out")" "$(value storm_missed_unasked "$out")" \
    "$(value storm_missed_asked "$out")" "$(value storm_cpu_us_per_change "$out")" \
    "$(value storm_cpu_us_per_read "$out")" "$(value storm_pings_answered_during "$out")" \
    "$(value storm_pings_sent "$out")" "$(value storm_slowest_ping_ms "$out")" "$(value storm_ms "$out")"
}
if [ $storms_only = yes ]; then
  echo "== storms, $storm_rounds rounds"
  for round in $(seq "$storm_rounds"); do
    for name in ravlet minimal; do
      program=$ravlet; [ $name = minimal ] && program=$minimal
      storm_once $name "$program" 1000 "$round"
      if [ "$round" = 1 ] && [ "$big_storm" != 0 ]; then storm_once $name "$program" "$big_storm" "$round"; fi
    done
  done
  exit 0
fi

# The long capture run: the figure a user's day has, and the one a short run does not show. After
# a fill of 64 texts of 16,000 bytes (the history full, so that each change also drops and wipes
# its oldest text), 200 changes of 16,000 bytes 50 ms apart; from each change to the request for
# its text. Ravlet and the minimal watcher by turns in each round, each round printed on its own:
# the spread between rounds is the machine's noise.
p95_of() { sort -n "$1" | awk '{v[NR] = $1} END {if (NR) print v[int(NR * 0.95 + 0.5)]}'; }
median_of() { sort -n "$1" | awk '{v[NR] = $1} END {if (NR) print v[int((NR + 1) / 2)]}'; }
long_capture() {  # rounds
  echo "== long capture run, $1 rounds: 200 changes of 16,000 B, 50 ms apart, after a fill of 64"
  printf "%-8s %-8s %12s %12s %10s\n" round program "median (ms)" "p95 (ms)" captured
  local round name program samples
  for round in $(seq "$1"); do
    for name in ravlet minimal; do
      program=$ravlet; [ $name = minimal ] && program=$minimal
      samples=$work/$name.long$round
      start_program "$program"
      "$owner" fill --count 64 --size 16000 > /dev/null
      sleep 1
      "$owner" latency --count 200 --gap-ms 50 --size 16000 --samples "$samples" > /dev/null
      stop_program
      grep -v -- - "$samples" > "$samples.read" || true
      cat "$samples.read" >> "$work/$name.long_all"
      awk -v r="$round" -v n="$name" -v m="$(median_of "$samples.read")" -v p="$(p95_of "$samples.read")" \
        -v c="$(wc -l < "$samples.read")" -v t="$(wc -l < "$samples")" \
        'BEGIN {printf "%-8s %-8s %12.3f %12.3f %9.1f%%\n", r, n, m / 1000, p / 1000, 100 * c / t}'
    done
  done
  for name in ravlet minimal; do
    awk -v n="$name" -v m="$(median_of "$work/$name.long_all")" -v p="$(p95_of "$work/$name.long_all")" \
      'BEGIN {printf "%-8s %-8s %12.3f %12.3f\n", "pooled", n, m / 1000, p / 1000}'
  done
  awk -v p="$(p95_of "$work/ravlet.long_all")" -v mm="$(median_of "$work/minimal.long_all")" \
    -v rm="$(median_of "$work/ravlet.long_all")" 'BEGIN {
    printf "Ravlet pooled: p95 %.3f ms   (target: < 1 ms); median / minimal median: %.2f\n", p / 1000, rm / mm }'
}
if [ $tail_only = yes ]; then
  long_capture "$tail_rounds"
  exit 0
fi

# What accessibility costs. The cases: no session bus at all; a private session bus whose
# accessibility is off (Ravlet watches the switch, and nothing else); the same bus with it on
# (Ravlet loads its bridge, registers, and a reader walks its whole tree once before the memory
# is read). Starts in rounds that alternate the cases and the watcher; memory once per case.
accessibility_costs() {  # rounds
  local bus_address launcher
  exec 4> "$work/bus"
  dbus-daemon --session --nofork --nopidfile --print-address=4 > /dev/null 2>&1 &
  pids+=($!)
  exec 4>&-
  for _ in $(seq 100); do [ -s "$work/bus" ] && break; sleep 0.05; done
  bus_address=$(head -1 "$work/bus")
  DBUS_SESSION_BUS_ADDRESS=$bus_address GSETTINGS_BACKEND=memory /usr/libexec/at-spi-bus-launcher > /dev/null 2>&1 &
  launcher=$!
  pids+=($launcher)
  for _ in $(seq 100); do
    DBUS_SESSION_BUS_ADDRESS=$bus_address gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
      --method org.a11y.Bus.GetAddress > /dev/null 2>&1 && break
    sleep 0.05
  done
  switch_to() {  # true|false
    DBUS_SESSION_BUS_ADDRESS=$bus_address gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
      --method org.freedesktop.DBus.Properties.Set org.a11y.Status IsEnabled "<$1>" > /dev/null
  }
  case_env() {  # case: sets $environment, the env arguments of that case
    environment=(-u XDG_RUNTIME_DIR -u DBUS_SESSION_BUS_ADDRESS)
    case $1 in *no_bus) ;; *) environment=(-u XDG_RUNTIME_DIR DBUS_SESSION_BUS_ADDRESS="$bus_address") ;; esac
  }
  local environment
  local cases="no_bus bus_off bus_on" before_program=
  if [ -n "$accessibility_before" ]; then
    local before_dir=build-bench-before
    echo "== building Ravlet as $accessibility_before has it (Release, in $before_dir)"
    rm -rf "$before_dir"
    mkdir -p "$before_dir/src"
    git archive "$accessibility_before" | tar -x -C "$before_dir/src"
    cmake -S "$before_dir/src" -B "$before_dir/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRAVLET_BENCH=OFF \
      > /dev/null
    cmake --build "$before_dir/build" -j "$(nproc)" --target ravlet ravlet_program > /dev/null
    before_program=$before_dir/build/program/ravlet
    cases="$cases before_no_bus before_bus_off"
  fi
  echo "== accessibility: start, $1 rounds"
  for round in $(seq "$1"); do
    for c in $cases minimal; do
      [ "$c" = bus_on ] && switch_to true || switch_to false
      local program=$ravlet
      [ "$c" = minimal ] && program=$minimal
      case $c in before_*) program=$before_program ;; esac
      case_env "$c"
      env "${environment[@]}" "$owner" start --runs 3 --samples "$work/$c.a11y_start_samples" -- "$program" > /dev/null
    done
  done
  for c in $cases; do
    [ "$c" = bus_on ] && switch_to true || switch_to false
    local program=$ravlet
    case $c in before_*) program=$before_program ;; esac
    case_env "$c"
    env "${environment[@]}" "$program" > /dev/null 2>&1 &
    pid=$!
    pids+=($pid)
    "$owner" fill --count 64 --size 16000 > /dev/null
    sleep 1
    [ "$c" = bus_on ] && DBUS_SESSION_BUS_ADDRESS=$bus_address /usr/bin/python3 -c '
import pyatspi
def walk(o):
    n = 1
    for c in o:
        n += walk(c)
    return n
for app in pyatspi.Registry.getDesktop(0):
    if app.name == "ravlet":
        print("objects walked:", walk(app))
'
    sleep 1
    echo "rss_kib $(kib Rss $pid)" > "$work/$c.a11y_memory"
    echo "pss_kib $(kib Pss $pid)" >> "$work/$c.a11y_memory"
    stop_program
  done
  switch_to false
  local median
  median() { sort -n "$1" | awk '{v[NR] = $1} END {if (NR) printf "%.2f", v[int((NR + 1) / 2)] / 1000}'; }
  printf "%-18s %14s %26s %12s\n" case "start (ms)" "RSS, 64 x 16,000 B (KiB)" "PSS (KiB)"
  for c in $cases minimal; do
    printf "%-18s %14s %26s %12s\n" "$c" "$(median "$work/$c.a11y_start_samples")" \
      "$(value rss_kib "$work/$c.a11y_memory" || echo -)" "$(value pss_kib "$work/$c.a11y_memory" || echo -)"
  done
}
if [ $accessibility_only = yes ]; then
  accessibility_costs "$accessibility_rounds"
  exit 0
fi

# 2. Start, in rounds that alternate the programs (so that whatever else the machine does weighs
#    on them alike), 12 starts each in all; the samples are pooled.
echo "== start, 4 rounds"
for round in 1 2 3 4; do
  for name in ravlet bare minimal; do
    program=$ravlet; [ $name = minimal ] && program=$minimal; [ $name = bare ] && program=$bare
    "$owner" start --runs 3 --samples "$work/$name.start_samples" -- "$program" > /dev/null
  done
done
for name in ravlet bare minimal; do
  sort -n "$work/$name.start_samples" |
    awk '{v[NR] = $1} END {if (NR) printf "start_median_us %d\n", v[int((NR + 1) / 2)]}' > "$work/$name.start"
done

# 3. Memory, idle wake-ups and the storms (not for the bare window, which only stands for
#    the memory a window with text costs): once for each program, one after the other.
measure() {
  local name=$1 program=$2 out=$work/$1
  echo "== $name: memory, idle$([ "$name" = bare ] || echo ", storms")"
  start_program "$program"

  "$owner" fill --count 64 --size 16000 > "$out.fill"
  sleep 1
  echo "rss_kib $(kib Rss $pid)" > "$out.memory"
  echo "pss_kib $(kib Pss $pid)" >> "$out.memory"

  # The clipboard stays as it is (the last owner has ended and the program has seen that).
  sleep 1
  local before after
  before=$(switches $pid)
  sleep 10
  after=$(switches $pid)
  echo "idle_wakeups $((after - before))" > "$out.idle"
  if [ "$name" = bare ]; then
    stop_program
    return
  fi

  "$owner" storm --count 1000 --pid $pid > "$out.storm"
  # The storm's last text must be the newest entry: Copy it back from Ravlet's list and read the
  # clipboard (the storm's owner has ended, so only Ravlet can serve it).
  if [ "$name" = ravlet ]; then
    local window last got
    window=$(xdotool search --name '^Ravlet6$' | head -1)
    last=$(value storm_last_text "$out.storm")
    xdotool windowactivate --sync "$window" > /dev/null 2>&1 || true
    sleep 0.3
    xdotool key alt+f
    sleep 0.3
    xdotool key c
    sleep 0.3
    got=$(timeout 5 xclip -o -selection clipboard 2> /dev/null || true)
    [ "$got" = "$last" ] && echo "storm_last_in_history yes" >> "$out.storm" || echo "storm_last_in_history no" >> "$out.storm"
  fi

  # The storm 100 times longer: the CPU per change must stay what the 1,000-change storm costs
  # (linear), and Ravlet's window must answer the window manager's pings meanwhile.
  local ping_window=0
  if [ "$name" = ravlet ]; then
    ping_window=$(xdotool search --name '^Ravlet6$' | head -1)
  fi
  "$owner" storm --count 100000 --pid $pid --ping-window "${ping_window:-0}" > "$out.storm100k"

  # A second start summons the first: from the start until the window manager names Ravlet's
  # window active, Ravlet minimised or under another window, by turns.
  if [ "$name" = ravlet ]; then
    "$owner" summon --runs 10 --window "$ping_window" -- "$program" > "$out.summon"
  fi
  stop_program
}
if [ $latency_only = no ]; then
  measure ravlet "$ravlet"
  measure bare "$bare"
  measure minimal "$minimal"
fi

# 4. Capture latency in rounds that alternate the programs (200 changes per size each in all), so
#    that whatever else the machine does weighs on both alike; the samples are pooled.
echo "== capture latency, 4 rounds"
for round in 1 2 3 4; do
  for name in ravlet ravlet_plain minimal; do
    case $name in ravlet) program=$ravlet ;; ravlet_plain) program=$ravlet_plain ;; minimal) program=$minimal ;; esac
    start_program "$program"
    for size in 10 1024 16000; do
      "$owner" latency --count 50 --gap-ms 50 --size $size --samples "$work/$name.samples$size" > "$work/$name.latency$size"
    done
    stop_program
  done
done
for name in ravlet ravlet_plain minimal; do
  for size in 10 1024 16000; do
    samples=$work/$name.samples$size
    read_ones=$(grep -v -- - "$samples" | sort -n)
    n=$(echo "$read_ones" | grep -c . || true)
    total=$(wc -l < "$samples")
    {
      echo "latency_captured_pct $(awk -v n="$n" -v t="$total" 'BEGIN {printf "%.1f", 100 * n / t}')"
      echo "latency_median_us $(echo "$read_ones" | awk -v n="$n" 'NR == int((n + 1) / 2) {print}')"
      echo "latency_p95_us $(echo "$read_ones" | awk -v n="$n" 'NR == int(n * 0.95 + 0.5) {print}')"
    } >> "$work/$name.latency$size"
  done
done

# 5. The table.
row() {  # label, key, file suffix, scale divisor, target
  local r b m
  r=$(value "$2" "$work/ravlet.$3" || true)
  b=$(value "$2" "$work/bare.$3" 2> /dev/null || true)
  m=$(value "$2" "$work/minimal.$3" 2> /dev/null || true)
  awk -v label="$1" -v r="${r:-nan}" -v b="${b:-nan}" -v m="${m:-nan}" -v d="$4" -v target="$5" 'BEGIN {
    rs = (r == "nan") ? "-" : sprintf("%.3f", r / d); ms = (m == "nan") ? "-" : sprintf("%.3f", m / d)
    bs = (b == "nan") ? "-" : sprintf("%.3f", b / d)
    ratio = (r != "nan" && m != "nan" && m + 0 != 0) ? sprintf("%.2f", r / m) : "-"
    printf "%-38s %12s %12s %12s %8s   %s\n", label, rs, bs, ms, ratio, target }'
}
echo
printf "%-38s %12s %12s %12s %8s   %s\n" "figure" "Ravlet" "bare window" "minimal" "ratio" "target"
row "start until the text is asked (ms)" start_median_us start 1000 "Ravlet <= 1.5x minimal"
row "resident after 64 x 16,000 B (MiB)" rss_kib memory 1024 "Ravlet <= bare + 1 MiB"
row "proportional (PSS) (MiB)" pss_kib memory 1024 "Ravlet <= bare + 1 MiB"
row "wake-ups idle 10 s" idle_wakeups idle 1 "Ravlet 0"
for size in 10 1024 16000; do
  row "capture latency $size B median (ms)" latency_median_us latency$size 1000 "Ravlet <= 1.5x minimal"
  row "capture latency $size B p95 (ms)" latency_p95_us latency$size 1000 "Ravlet < 1 ms"
  row "captured $size B (%)" latency_captured_pct latency$size 1 "100"
  row "requests per change $size B" requests_per_change latency$size 1 "ideal 1"
done
row "storm: changes read (%)" storm_read_pct storm 1 ">= 99"
row "storm: CPU per text read (us)" storm_cpu_us_per_read storm 1 "Ravlet <= 10x minimal"
row "storm: CPU per change (us)" storm_cpu_us_per_change storm 1 "-"
row "100,000 storm: changes read (%)" storm_read_pct storm100k 1 ">= 99"
row "100,000 storm: CPU per change (us)" storm_cpu_us_per_change storm100k 1 "<= 1.5x 1,000 storm"
row "100,000 storm: time (ms)" storm_ms storm100k 1 "-"
row "100,000 storm: pings sent" storm_pings_sent storm100k 1 "-"
row "100,000 storm: pings answered during" storm_pings_answered_during storm100k 1 "all sent"
row "100,000 storm: slowest ping (ms)" storm_slowest_ping_ms storm100k 1 "-"
row "summon: second start to active (ms)" summon_median_us summon 1000 "Ravlet <= 2x minimal's start"
row "summon: slowest (ms)" summon_max_us summon 1000 "-"
echo "summon runs: $(value summon_runs "$work/ravlet.summon")"
echo "storm: last text in Ravlet's history: $(value storm_last_in_history "$work/ravlet.storm")   (target: yes)"
awk -v r="$(value rss_kib "$work/ravlet.memory")" -v br="$(value rss_kib "$work/bare.memory")" \
  -v p="$(value pss_kib "$work/ravlet.memory")" -v bp="$(value pss_kib "$work/bare.memory")" \
  -v s="$(value summon_median_us "$work/ravlet.summon")" -v ms="$(value start_median_us "$work/minimal.start")" \
  -v rs="$(value start_median_us "$work/ravlet.start")" 'BEGIN {
  printf "Ravlet - bare window: resident %+.2f MiB, PSS %+.2f MiB   (target: <= +1 MiB each)\n", (r - br) / 1024, (p - bp) / 1024
  if (ms + 0 > 0) printf "start / minimal start: %.2f   (target: <= 1.5); summon / minimal start: %.2f   (target: <= 2)\n", rs / ms, s / ms }'
for name in ravlet minimal; do
  awk -v n="$name" -v r="$(value storm_cpu_us_per_change "$work/$name.storm")" \
    -v c="$(value storm_cpu_us_per_change "$work/$name.storm100k")" \
    'BEGIN { if (r + 0 > 0) printf "%s: CPU per change, 100,000 storm / 1,000 storm: %.2f   (target: <= 1.5)\n", n, c / r }'
done
echo
echo "capture latency, texts private (arena, wiping) and plain (ordinary heap, no wiping):"
printf "%-38s %12s %12s %8s\n" "figure" "private" "plain" "ratio"
for size in 10 1024 16000; do
  for stat in median p95; do
    awk -v label="capture latency $size B $stat (ms)" -v r="$(value latency_${stat}_us "$work/ravlet.latency$size")" \
      -v p="$(value latency_${stat}_us "$work/ravlet_plain.latency$size")" 'BEGIN {
      printf "%-38s %12.3f %12.3f %8s\n", label, r / 1000, p / 1000, (p + 0 != 0) ? sprintf("%.2f", r / p) : "-" }'
  done
done
echo "requests by target (10 B): Ravlet $(value requests_by_target "$work/ravlet.latency10"); minimal $(value requests_by_target "$work/minimal.latency10")"
echo
long_capture 3
