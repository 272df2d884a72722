#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the utility and starts it. Without a real mouse it uses the simulated one
# (VELKARO_SIMULATE=4k unless you set it; set VELKARO_SIMULATE= to look for real hardware).
# Any argument is passed on: one starts it in the tray.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build/normal -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/normal -j "$(nproc)"

export VELKARO_SIMULATE="${VELKARO_SIMULATE-4k}"
if [ -z "${DISPLAY:-}" ]; then
  echo "velkaro: no display to open its window on (DISPLAY is not set); start it from a desktop session, or try: xvfb-run ./scripts/run.sh" >&2
  exit 1
fi
exec build/normal/bin/velkaro "$@"
