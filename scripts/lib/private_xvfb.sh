# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the scripts that run the program on an X server of their own.
# start_private_xvfb FOLDER SCREEN: starts Xvfb in the background on a free display that it picks
# itself (written to FOLDER/display once it accepts clients) and sets `display` to it. -noreset
# keeps it as it is while the programs of a script come and go.
start_private_xvfb() {
  local folder=$1 screen=$2
  Xvfb -displayfd 3 -noreset -screen 0 "$screen" -nolisten tcp 3>"$folder/display" >/dev/null 2>&1 &
  for _ in $(seq 100); do [ -s "$folder/display" ] && break; sleep 0.1; done
  [ -s "$folder/display" ] || { echo "Xvfb did not start" >&2; return 1; }
  display=:$(head -1 "$folder/display")
}
