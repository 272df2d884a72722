#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds and runs every test: the normal build (all tests, the kernel HID tests in a VM included),
# an AddressSanitizer + UndefinedBehaviorSanitizer build of all tests, and a ThreadSanitizer build of
# the core tests. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/install-deps.sh

jobs=$(nproc)
status=0

echo "== format =="
bash scripts/check-format.sh || status=1

configure_and_build() {
  local dir=$1; shift
  cmake -S "$root" -B "$dir" -G Ninja -DVELKARO_WERROR=ON "$@" >"$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; return 1; }
  cmake --build "$dir" -j "$jobs"
}

run_ctest() {
  local dir=$1; shift
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" "$@"
}

mkdir -p build
echo "== normal build =="
configure_and_build build/normal -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_ctest build/normal || status=1

if [ "${VELKARO_QUICK_TEST:-0}" != "1" ]; then
  echo "== AddressSanitizer + UndefinedBehaviorSanitizer build =="
  configure_and_build build/asan -DCMAKE_BUILD_TYPE=Debug -DVELKARO_SANITIZE=address \
    -DVELKARO_WITH_VM_TESTS=OFF -DVELKARO_WITH_BENCHMARKS=OFF
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    run_ctest build/asan || status=1
  bash scripts/fuzz.sh build/fuzz || status=1

  echo "== ThreadSanitizer build (core tests) =="
  configure_and_build build/tsan -DCMAKE_BUILD_TYPE=Debug -DVELKARO_SANITIZE=thread -DVELKARO_WITH_QT=OFF \
    -DVELKARO_WITH_VM_TESTS=OFF -DVELKARO_WITH_BENCHMARKS=OFF
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" run_ctest build/tsan -L core || status=1
fi

exit $status
