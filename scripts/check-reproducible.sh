#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Two builds of the committed tree, cloned into two folders of different names and lengths, must
# give byte-equal installed binaries: no path of the build machine, no time stamp in them. Each
# clone is configured and built alone, without the compiler cache (which would hand the second
# build the first one's objects and hide a difference).
#   scripts/check-reproducible.sh          the program, velkaro-cli and both libraries; then the
#                                          Debian packages (SOURCE_DATE_EPOCH from the changelog)
#   scripts/check-reproducible.sh --small  velkaro-cli and both libraries only, without Qt (the
#                                          test run's lean check)
# Prints the checksums; non-zero when a binary differs (77: not a git checkout, nothing to clone).
set -euo pipefail
small=0
[ "${1:-}" = "--small" ] && small=1
source=$(cd "$(dirname "$0")/.." && pwd -P)
# The two builds run side by side, each with half the processors (at most 3).
half=$(($(nproc) / 2))
[ $half -ge 1 ] || half=1
[ $half -le 3 ] || half=3
jobs=${VELKARO_REPRODUCIBLE_JOBS:-$half}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset VELKARO_CCACHE
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$source/packaging/debian/changelog" -S Timestamp)
export SOURCE_DATE_EPOCH

if ! commit=$(git -C "$source" rev-parse HEAD 2>/dev/null); then
  echo "SKIPPED: $source is not a git checkout, and only a commit can be cloned twice"
  exit 77
fi
echo "building commit $commit twice (uncommitted changes are not part of it)"
if [ $small -eq 1 ]; then
  options=(-DVELKARO_WITH_QT=OFF)
  targets=(velkaro-cli velkaro_hook hiddriver_4k_1 velkaro_packaging_files)
else
  options=()
  targets=(velkaro velkaro-cli velkaro_hook hiddriver_4k_1 velkaro_packaging_files)
fi

build_in() {
  local tree=$1
  git clone -q --no-checkout "$source" "$tree"
  git -C "$tree" checkout -q "$commit"
  cmake -S "$tree" -B "$tree/build" -G Ninja -DVELKARO_CCACHE=OFF -DVELKARO_WITH_BENCHMARKS=OFF \
    -DVELKARO_UNITY_BATCH_SIZE=16 -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
    "${options[@]}" >"$tree.configure.log" 2>&1 || { cat "$tree.configure.log"; return 1; }
  cmake --build "$tree/build" -j "$jobs" --target "${targets[@]}" >"$tree.build.log" 2>&1 ||
    { tail -30 "$tree.build.log"; return 1; }
  DESTDIR="$tree/installed" cmake --install "$tree/build" --prefix /usr >/dev/null
  if [ $small -eq 0 ]; then
    (cd "$tree/build" && cpack -G DEB -B "$tree/package" >"$tree.cpack.log" 2>&1) || { cat "$tree.cpack.log"; return 1; }
  fi
}

first=$work/a
second=$work/second-clone-in-a-longer-folder
build_in "$first" &
first_pid=$!
build_in "$second" || { wait $first_pid || true; exit 1; }
wait $first_pid

status=0
compare() {
  # compare LABEL FIRST_ROOT SECOND_ROOT: every ELF file under the first root against the second.
  local label=$1 a=$2 b=$3 file found=0
  while IFS= read -r -d '' file; do
    head -c 4 "$file" | grep -q $'^\x7fELF' || continue
    found=1
    local rel=${file#"$a"/} sum_a sum_b
    sum_a=$(sha256sum <"$file" | cut -d' ' -f1)
    sum_b=$(sha256sum <"$b/$rel" 2>/dev/null | cut -d' ' -f1)
    if [ "$sum_a" = "$sum_b" ]; then
      echo "same      $sum_a  $label /$rel"
    else
      echo "DIFFERENT $sum_a $sum_b  $label /$rel"
      status=1
    fi
  done < <(find "$a" -type f -print0 | sort -z)
  [ $found -eq 1 ] || { echo "no binaries under $label"; status=1; }
}
compare installed "$first/installed" "$second/installed"
if [ $small -eq 0 ]; then
  for tree in "$first" "$second"; do
    mkdir "$tree/unpacked"
    dpkg-deb -x "$tree"/package/velkaro_*.deb "$tree/unpacked"
  done
  compare packaged "$first/unpacked" "$second/unpacked"
  for deb in velkaro_ velkaro-dbgsym_; do
    a=$(sha256sum "$first"/package/${deb}*deb | cut -d' ' -f1)
    b=$(sha256sum "$second"/package/${deb}*deb | cut -d' ' -f1)
    if [ "$a" = "$b" ]; then echo "same      $a  package $deb"; else echo "DIFFERENT $a $b  package $deb"; status=1; fi
  done
fi
exit $status
