#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Prints what the program costs (not a test): time from launch until its window is mapped and
# resident memory once settled, as the median of interleaved launches of the real velkaro (three
# simulated receivers online) and of a bare Qt Widgets window of about 200 controls; the program's
# start-up phases (the median of each, from its VELKARO_DEBUG trace); then CPU and wake-ups over a
# quiet spell, once each.
# Usage: scripts/bench-program.sh [build folder] [idle seconds] [launches]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/normal}
idle=${2:-30}
launches=${3:-5}
for f in "$build/bin/velkaro" "$build/bench/bench_bare_window"; do
  [ -x "$f" ] || { echo "missing $f: build with benchmarks first" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
source scripts/lib/private_xvfb.sh
start_private_xvfb "$work" 1280x900x24
mkdir -m 700 "$work/run"
hz=$(getconf CLK_TCK)

now_ms() { date +%s%3N; }
# Sum of a field of /proc/PID/task/*/status (voluntary_ctxt_switches, ...).
switches() { cat /proc/"$1"/task/*/status 2>/dev/null | awk -v k="$2:" '$1 == k { s += $2 } END { print s + 0 }'; }
cpu_ticks() { awk '{ print $14 + $15 }' /proc/"$1"/stat; }
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) print 0; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# launch LABEL TITLE IDLE COMMAND...: one launch; appends "mapped-ms rss-KiB" to LABEL.runs, and with
# IDLE > 0 prints the idle figures.
launch() {
  local label=$1 title=$2 quiet=$3; shift 3
  local start pid id=""
  rm -rf "$work/data"
  start=$(now_ms)
  DISPLAY=$display XDG_RUNTIME_DIR=$work/run HOME=$work VELKARO_DATA_DIR=$work/data "$@" \
    >/dev/null 2>"$work/$label.stderr" &
  pid=$!
  for _ in $(seq 400); do
    id=$(DISPLAY=$display xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -1 || true)
    [ -n "$id" ] && break
    sleep 0.005
  done
  local mapped=$(($(now_ms) - start))
  sleep 3 # settle: the simulated mouse is recognised, the first reports are shown
  local rss
  rss=$(awk '/^VmRSS:/ { print $2 }' /proc/"$pid"/status)
  echo "$mapped $rss" >>"$work/$label.runs"
  if [ "$quiet" -gt 0 ]; then
    local ticks0 vol0 invol0 ticks1 vol1 invol1 cpu wakeups
    ticks0=$(cpu_ticks "$pid"); vol0=$(switches "$pid" voluntary_ctxt_switches)
    invol0=$(switches "$pid" nonvoluntary_ctxt_switches)
    sleep "$quiet"
    ticks1=$(cpu_ticks "$pid"); vol1=$(switches "$pid" voluntary_ctxt_switches)
    invol1=$(switches "$pid" nonvoluntary_ctxt_switches)
    cpu=$(awk -v t=$((ticks1 - ticks0)) -v hz="$hz" -v s="$quiet" 'BEGIN { printf "%.3f", 100 * t / hz / s }')
    wakeups=$(awk -v n=$((vol1 - vol0 + invol1 - invol0)) -v s="$quiet" 'BEGIN { printf "%.1f", n / s }')
    printf '%-20s idle over %s s: CPU %6s %%   wake-ups %7s /s\n' "$label" "$quiet" "$cpu" "$wakeups"
  fi
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  # The program's phases: "start-up: <phase> <ms> <ms since main>" lines of its trace.
  grep -o 'start-up: .*' "$work/$label.stderr" >>"$work/$label.phases" || true
}

velkaro() {
  VELKARO_DEBUG=1 VELKARO_SIMULATE=2g4,4k,4kalt launch velkaro Velkaro "$1" "$build/bin/velkaro"
}
bare() {
  launch bare-window Bare "$1" "$build/bench/bench_bare_window"
}

for _ in $(seq "$launches"); do
  bare 0
  velkaro 0
done

echo "== start (median of $launches interleaved launches each) =="
for label in bare-window velkaro; do
  ms=$(awk '{ print $1 }' "$work/$label.runs" | median)
  rss=$(awk '{ print $2 }' "$work/$label.runs" | median)
  printf '%-20s mapped after %6s ms   settled RSS %8s KiB\n' "$label" "$ms" "$rss"
  echo "$ms $rss" >"$work/$label.fig"
done
read -r bare_ms bare_rss <"$work/bare-window.fig"
read -r v_ms v_rss <"$work/velkaro.fig"
awk -v a="$v_ms" -v b="$bare_ms" -v c="$v_rss" -v d="$bare_rss" \
  'BEGIN { printf "start %.2f x the bare window (goal <= 1.5), memory %.2f x (goal <= 1.2)\n", a / b, c / d }'

echo "== the program's start-up phases (median ms of each, in order) =="
# A phase's name is everything between "start-up: " and its two figures.
awk '{ n = NF; name = $2; for (i = 3; i <= n - 4; ++i) name = name " " $i
       if (!(name in seen)) { seen[name] = 1; order[++count] = name }
       vals[name] = vals[name] " " $(n - 3) }
     END { for (i = 1; i <= count; ++i) print order[i] "\t" vals[order[i]] }' "$work/velkaro.phases" |
  while IFS=$'\t' read -r name values; do
    printf '  %-46s %7s ms\n' "$name" "$(tr ' ' '\n' <<<"$values" | grep -v '^$' | median)"
  done

echo "== idle =="
bare "$idle"
velkaro "$idle"
