#!/usr/bin/env bash
# Builds the utility and starts it. Without a real mouse it uses the simulated one
# (VELKARO_SIMULATE=4k unless you set it; set VELKARO_SIMULATE= to look for real hardware).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build/normal -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/normal -j "$(nproc)"

export VELKARO_SIMULATE="${VELKARO_SIMULATE-4k}"
if [ -x build/normal/bin/velkaro ]; then
  exec build/normal/bin/velkaro "$@"
fi
# Until the main window lands, the command-line front end is the most complete one.
exec build/normal/bin/velkaro-cli "${@:-status}"
