#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds and runs every test: the normal build (all tests, the kernel HID tests in a VM included),
# an AddressSanitizer + UndefinedBehaviorSanitizer build of all tests, and a ThreadSanitizer build of
# the core tests. Exits non-zero on any failure. Prints how long each stage took.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/install-deps.sh

jobs=$(nproc)
# Two tests more than processors: the longest tests mostly wait (the VM's boot, the real program
# under Xvfb and AT-SPI, programs that give up on a missing mouse), and on two cores they would
# otherwise hold half the machine idle.
test_jobs=$((jobs + 2))
status=0

# Every build compiles through ccache (VELKARO_CCACHE, also for the fuzz build that fuzz.sh
# configures), whose cache stays in the user's own ccache folder: a fresh clone, such as CI's, is
# served what the last local run compiled. A size limit that the user set is kept.
export VELKARO_CCACHE=ON
if ccache -p 2>/dev/null | grep -q '^(default) max_size'; then
  ccache --max-size=8G >/dev/null
fi
cache_counts() {
  ccache --print-stats 2>/dev/null |
    awk '$1 ~ /^(direct|preprocessed)_cache_hit$/ { h += $2 } $1 == "cache_miss" { m = $2 } END { print h + 0, m + 0 }'
}
read -r hits_before misses_before < <(cache_counts)

timings=()
# stage NAME COMMAND...: runs COMMAND and notes how long it took; returns its status.
stage() {
  local name=$1; shift
  local start=$SECONDS rc=0
  "$@" || rc=$?
  local took=$((SECONDS - start))
  timings+=("$(printf '%6d s  %s%s' "$took" "$name" "$([ $rc -eq 0 ] || echo '  (failed)')")")
  echo "-- $name: ${took} s"
  return $rc
}

finish() {
  echo "== stage times =="
  printf '%s\n' "${timings[@]}"
  printf '%6d s  all\n' "$SECONDS"
  read -r hits misses < <(cache_counts)
  echo "compiler cache: $((hits - hits_before)) hits, $((misses - misses_before)) misses"
  exit "$1"
}

# Combined units of 16 sources: a tenth less to compile than the default 8, since each unit
# compiles the headers and templates its sources share once.
configure_and_build() {
  local dir=$1; shift
  cmake -S "$root" -B "$dir" -G Ninja -DVELKARO_WERROR=ON -DVELKARO_CCACHE=ON -DVELKARO_UNITY_BATCH_SIZE=16 "$@" \
    >"$dir.configure.log" 2>&1 ||
    { cat "$dir.configure.log"; return 1; }
  cmake --build "$dir" -j "$jobs"
}

run_ctest() {
  local dir=$1; shift
  ctest --test-dir "$dir" --output-on-failure -j "$test_jobs" "$@"
}

echo "== format =="
stage "format check" bash scripts/check-format.sh || status=1

mkdir -p build
echo "== normal build =="
# Line tables only (-g1): enough for every backtrace and a third off the compile time of the
# optimised build, where full debug information costs the most.
stage "normal: configure and build" configure_and_build build/normal -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" || finish 1
stage "normal: tests" run_ctest build/normal || status=1

# The sanitizer builds: unoptimised, with line tables only (-g1), which is all their reports need.
sanitizer_debug=("-DCMAKE_CXX_FLAGS_DEBUG=-g1" "-DCMAKE_C_FLAGS_DEBUG=-g1")
if [ "${VELKARO_QUICK_TEST:-0}" != "1" ]; then
  echo "== AddressSanitizer + UndefinedBehaviorSanitizer build =="
  stage "asan: configure and build" configure_and_build build/asan -DCMAKE_BUILD_TYPE=Debug "${sanitizer_debug[@]}" \
    -DVELKARO_SANITIZE=address -DVELKARO_WITH_VM_TESTS=OFF -DVELKARO_WITH_BENCHMARKS=OFF || finish 1
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    stage "asan: tests" run_ctest build/asan || status=1
  stage "fuzz: build and run" bash scripts/fuzz.sh build/fuzz || status=1

  echo "== ThreadSanitizer build (core tests) =="
  stage "tsan: configure and build" configure_and_build build/tsan -DCMAKE_BUILD_TYPE=Debug "${sanitizer_debug[@]}" \
    -DVELKARO_SANITIZE=thread -DVELKARO_WITH_QT=OFF -DVELKARO_WITH_VM_TESTS=OFF \
    -DVELKARO_WITH_BENCHMARKS=OFF || finish 1
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" stage "tsan: tests" run_ctest build/tsan -L core ||
    status=1
fi

finish $status
