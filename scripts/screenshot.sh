#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Renders the README's pictures of the program: the real velkaro with the simulated mouse under a
# private X server, captured once the page shows. Usage: scripts/screenshot.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/normal}
[ -x "$build/bin/velkaro" ] || { echo "build the program first (scripts/run.sh or cmake --build $build)" >&2; exit 1; }

work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
source scripts/lib/private_xvfb.sh
start_private_xvfb "$work" 1024x700x24
mkdir -m 700 "$work/run"
DISPLAY=$display XDG_RUNTIME_DIR=$work/run HOME=$work VELKARO_DATA_DIR=$work/data VELKARO_SIMULATE=4k \
  "$build/bin/velkaro" >/dev/null 2>&1 &
for _ in $(seq 100); do
  id=$(DISPLAY=$display xdotool search --onlyvisible --name '^Velkaro$' 2>/dev/null | head -1 || true)
  [ -n "$id" ] && break
  sleep 0.1
done
[ -n "${id:-}" ] || { echo "the window did not appear" >&2; exit 1; }
sleep 2 # the simulated mouse reports its battery and the page fills in
DISPLAY=$display import -window "$id" docs/main-window.png
echo "docs/main-window.png"
