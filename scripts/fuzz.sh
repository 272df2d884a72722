#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The fuzz step of the test command: builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) in a build folder of their own and runs each for a bounded time from
# the seed corpus in tests/robustness/fuzz/corpus. A crash, a sanitizer finding, a leak or a hang
# fails the step; libFuzzer keeps the input that did it in <build>/test-artifacts/<target>/.
#
# Usage: scripts/fuzz.sh [build folder, default build/fuzz]
#   VELKARO_FUZZ_SECONDS  time for each target (default 20)
#   VELKARO_FUZZ_JOBS     targets run at once (default: the processors, at most the targets)
# Reproduce a finding: <build>/fuzz/<target> <build>/test-artifacts/<target>/crash-...
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build/fuzz}
seconds=${VELKARO_FUZZ_SECONDS:-20}
seeds=$root/tests/robustness/fuzz/corpus
dict=$root/tests/robustness/fuzz/xml.dict

# target, seed folder, longest input, dictionary
targets=(
  "velkaro_fuzz_inputs inputs 200000 -"
  "velkaro_fuzz_status_2g4 status_2g4 100 -"
  "velkaro_fuzz_status_4k status_4k 100 -"
  "velkaro_fuzz_status_4kalt status_4kalt 100 -"
  "velkaro_fuzz_status_ble status_ble 64 -"
  "velkaro_fuzz_settings_file settings_file 100000 -"
  "velkaro_fuzz_macro_file macro_file 2400 -"
  "velkaro_fuzz_profile_import profile_import 34000 -"
  "velkaro_fuzz_macro_import macro_import 500 -"
  "velkaro_fuzz_app_rules app_rules 70000 -"
  "velkaro_fuzz_language_file language_file 8192 xml"
  "velkaro_fuzz_layout layout 8192 xml"
)

echo "== fuzz build (clang, ASan + UBSan) in $build =="
mkdir -p "$build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELKARO_FUZZ=ON -DVELKARO_WERROR=ON -DVELKARO_WITH_QT=OFF \
  -DVELKARO_WITH_VM_TESTS=OFF -DVELKARO_WITH_BENCHMARKS=OFF >"$build.configure.log" 2>&1 ||
  { cat "$build.configure.log"; exit 1; }
cmake --build "$build" --target velkaro_fuzzers -j "$(nproc)"

# The readers of files save and flush in a scratch folder for every input: in memory where it can be.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi

jobs=${VELKARO_FUZZ_JOBS:-$(nproc)}
[ "$jobs" -ge 1 ] || jobs=1
artifacts=$build/test-artifacts
logs=$build/fuzz-logs
rm -rf "$logs" "$artifacts"
mkdir -p "$artifacts" "$logs"

run_one() {
  local name=$1 corpus=$2 max_len=$3 dictionary=$4
  # New inputs go to the build folder; the seeds in the repository stay as they are.
  local work=$build/fuzz-corpus/$name
  mkdir -p "$work" "$artifacts/$name"
  local extra=()
  [ "$dictionary" = xml ] && extra+=("-dict=$dict")
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:symbolize=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$build/fuzz/$name" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$artifacts/$name/" "${extra[@]}" "$work" "$seeds/$corpus" \
    >"$logs/$name.log" 2>&1
}

echo "== fuzzing: ${#targets[@]} targets, $seconds s each, $jobs at once =="
pids=()
names=()
failed=()
wait_one() {
  local pid=${pids[0]} name=${names[0]}
  pids=("${pids[@]:1}")
  names=("${names[@]:1}")
  if wait "$pid"; then
    echo "fuzz $name: clean ($(grep -o 'stat::number_of_executed_units: *[0-9]*' "$logs/$name.log" | grep -o '[0-9]*$' || echo ?) runs)"
  else
    failed+=("$name")
    echo "fuzz $name: FAILED"
    tail -n 60 "$logs/$name.log"
  fi
}
for entry in "${targets[@]}"; do
  read -r name corpus max_len dictionary <<<"$entry"
  [ "${#pids[@]}" -ge "$jobs" ] && wait_one
  run_one "$name" "$corpus" "$max_len" "$dictionary" &
  pids+=($!)
  names+=("$name")
done
while [ "${#pids[@]}" -gt 0 ]; do wait_one; done

if [ "${#failed[@]}" -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]}"
  echo "their inputs are in $artifacts; the full logs in $logs"
  exit 1
fi
echo "fuzzing: every target ran clean"
