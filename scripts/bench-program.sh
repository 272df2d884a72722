#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Prints what the program costs (not a test): time from launch until its window is mapped,
# resident memory once idle with the window shown, CPU and wake-ups over a quiet spell, for the
# real velkaro with the simulated receivers, and for a bare Qt Widgets window of about 200
# controls in the same run. Usage: scripts/bench-program.sh [build folder] [idle seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/normal}
idle=${2:-30}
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

measure() {
  local label=$1 title=$2; shift 2
  local start pid id=""
  start=$(now_ms)
  DISPLAY=$display XDG_RUNTIME_DIR=$work/run HOME=$work "$@" >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 400); do
    id=$(DISPLAY=$display xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -1 || true)
    [ -n "$id" ] && break
    sleep 0.01
  done
  local mapped=$(( $(now_ms) - start ))
  sleep 3 # settle: the simulated mouse is recognised, the first reports are shown
  local rss ticks0 vol0 invol0 ticks1 vol1 invol1
  ticks0=$(cpu_ticks "$pid"); vol0=$(switches "$pid" voluntary_ctxt_switches)
  invol0=$(switches "$pid" nonvoluntary_ctxt_switches)
  sleep "$idle"
  ticks1=$(cpu_ticks "$pid"); vol1=$(switches "$pid" voluntary_ctxt_switches)
  invol1=$(switches "$pid" nonvoluntary_ctxt_switches)
  rss=$(awk '/^VmRSS:/ { print $2 }' /proc/"$pid"/status)
  kill "$pid"; wait "$pid" 2>/dev/null || true
  local cpu wakeups
  cpu=$(awk -v t=$(( ticks1 - ticks0 )) -v hz="$hz" -v s="$idle" 'BEGIN { printf "%.3f", 100 * t / hz / s }')
  wakeups=$(awk -v n=$(( vol1 - vol0 + invol1 - invol0 )) -v s="$idle" 'BEGIN { printf "%.1f", n / s }')
  printf '%-28s mapped after %5d ms   idle RSS %7d KiB   idle CPU %6s %%   wake-ups %7s /s\n' \
    "$label" "$mapped" "$rss" "$cpu" "$wakeups"
  echo "$mapped $rss" >"$work/$label.fig"
}

measure bare-window Bare "$build/bench/bench_bare_window"
VELKARO_DATA_DIR=$work/data VELKARO_SIMULATE=2g4,4k,4kalt measure velkaro-simulated Velkaro "$build/bin/velkaro"

read -r bare_ms bare_rss <"$work/bare-window.fig"
read -r v_ms v_rss <"$work/velkaro-simulated.fig"
awk -v a="$v_ms" -v b="$bare_ms" -v c="$v_rss" -v d="$bare_rss" \
  'BEGIN { printf "start %.2f x the bare window (goal <= 2), memory %.2f x (goal <= 1.3)\n", a / b, c / d }'
