#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Power cuts during saves: a qemu guest saves pro.data and macro.data through the program's stores
# in a loop onto an ext4 file system on a second virtual disk (an image file, cache=none), and
# reports on its console each save that returned; the host kills qemu (SIGKILL) at a random moment,
# replays the journal (e2fsck -fy), reads both files out of the image (debugfs) and checks that
# each is one whole generation and not older than the last one the guest reported. What the
# guest's kernel had not yet written to the disk is lost, as in a power cut.
#
#   scripts/power-cut.sh [-n cycles] [-j parallel guests] [-b build folder] [-w work folder]
#
# Defaults: 100 cycles, 1 guest at a time (at most 4), build/normal, <build>/power-cut. Prints one
# line per cycle and a summary; the images of failed cycles are kept in the work folder.
# Exit 0 when every cycle left whole files no older than reported, 1 otherwise, 77 when qemu, the
# kernel, busybox or e2fsprogs are missing. VELKARO_POWER_CUT_MAX_DELAY_MS: the latest kill after
# the first reported save (default 3000).
set -uo pipefail

skip() {
  echo "SKIP: $*"
  exit 77
}
fail() {
  echo "FAIL: $*"
  exit 1
}

here=$(dirname "$(readlink -f "$0")")
source_dir=$(dirname "$here")
cycles=100
jobs=1
build=$source_dir/build/normal
work=""
one_cycle=""
while [ $# -gt 0 ]; do
  case "$1" in
    -n) cycles=$2; shift 2 ;;
    -j) jobs=$2; shift 2 ;;
    -b) build=$(readlink -f "$2"); shift 2 ;;
    -w) work=$2; shift 2 ;;
    --cycle) one_cycle=$2; shift 2 ;; # internal: one cycle in an already prepared work folder
    *) echo "usage: $0 [-n cycles] [-j parallel guests] [-b build folder] [-w work folder]" >&2; exit 2 ;;
  esac
done
[ -n "$work" ] || work=$build/power-cut
work=$(readlink -m "$work")
[ "$jobs" -ge 1 ] 2>/dev/null || jobs=1
[ "$jobs" -le 4 ] || jobs=4 # the machines are shared: never more guests than this at once
saver=$build/tests/vm/power_cut_saver
max_delay_ms=${VELKARO_POWER_CUT_MAX_DELAY_MS:-3000}

# shellcheck source=../tests/vm/guest_image.sh
. "$source_dir/tests/vm/guest_image.sh"

run_cycle() {
  local i=$1
  local dir=$work/cycle-$i
  rm -rf "$dir"
  mkdir -p "$dir"
  local img=$dir/disk.img
  local log=$dir/console.log
  truncate -s 64M "$img"
  mkfs.ext4 -q -F -d "$work/seed" "$img" >"$dir/mkfs.log" 2>&1 || { echo "cycle $i: mkfs.ext4 failed" >"$dir/result"; return; }
  # Odd cycles mount with a desktop's defaults (data=ordered, auto_da_alloc), even ones without
  # the replace-by-rename heuristic, which saves a writer that skips fsync on ext4's defaults but
  # not on file systems that have no such heuristic.
  local options=defaults
  [ $((i % 2)) -eq 1 ] || options=noauto_da_alloc
  local start_ns=$(date +%s%N)
  "$qemu" -accel "${VELKARO_VM_ACCEL:-tcg}" -nographic -no-reboot -nic none -m 256 -smp 1 \
    -kernel "$kernel" -initrd "$work/initrd.cpio" \
    -drive "file=$img,format=raw,if=virtio,cache=none" \
    -append "console=ttyS0 quiet loglevel=3 panic=-1 rdinit=/init velkaro_mount=$options" </dev/null >"$log" 2>&1 &
  local pid=$!
  # The kill lands at a random moment after the first save the guest reported.
  local waited=0
  while ! grep -aq 'VELKARO_SAVED' "$log" 2>/dev/null; do
    if ! kill -0 "$pid" 2>/dev/null || [ "$waited" -ge 1800 ]; then
      kill -KILL "$pid" 2>/dev/null
      wait "$pid" 2>/dev/null
      echo "cycle $i: ERROR the guest reported no save ($(guest_clean_log "$log" | grep -a VELKARO | tail -n 2 | tr '\n' ' '))" >"$dir/result"
      return
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  local delay_ms=$(( (RANDOM * 32768 + RANDOM) % (max_delay_ms + 1) ))
  sleep "$(printf '%d.%03d' $((delay_ms / 1000)) $((delay_ms % 1000)))"
  kill -KILL "$pid"
  wait "$pid" 2>/dev/null
  local cycle_s=$(( ($(date +%s%N) - start_ns) / 1000000 ))

  # Only whole lines: a report cut by the kill says nothing.
  local reports
  reports=$(guest_clean_log "$log" | grep -a -E '^VELKARO_SAVED (pro|macro)\.data [0-9]+$')
  local reported_pro reported_macro
  reported_pro=$(echo "$reports" | awk '$2 == "pro.data" {g = $3} END {print g + 0}')
  reported_macro=$(echo "$reports" | awk '$2 == "macro.data" {g = $3} END {print g + 0}')

  e2fsck -fy "$img" >"$dir/e2fsck.log" 2>&1
  local fsck=$?
  debugfs -R "rdump /velkaro $dir" "$img" >"$dir/debugfs.log" 2>&1
  local found found_pro found_macro
  found=$("$saver" check "$dir/velkaro/")
  found_pro=$(echo "$found" | awk '$1 == "pro.data" {print $2}')
  found_macro=$(echo "$found" | awk '$1 == "macro.data" {print $2}')

  local verdict=ok
  if [ "$fsck" -ge 4 ]; then verdict="damaged (e2fsck exit $fsck)"; fi
  if [ "$found_pro" -lt 0 ] || [ "$found_macro" -lt 0 ]; then
    verdict="torn"
  elif [ "$found_pro" -lt "$reported_pro" ] || [ "$found_macro" -lt "$reported_macro" ]; then
    verdict="older"
  fi
  printf 'cycle %s: %s kill %d ms after the first save (cycle %d ms, mounted %s): pro.data %s (reported %s), macro.data %s (reported %s)\n' \
    "$i" "$verdict" "$delay_ms" "$cycle_s" "$options" "$found_pro" "$reported_pro" "$found_macro" "$reported_macro" >"$dir/result"
  # What passed is not needed again; a failure keeps its image, console and reads.
  [ "$verdict" != ok ] || rm -rf "$img" "$dir/velkaro"
}

if [ -n "$one_cycle" ]; then
  # Set up by the parent run below.
  . "$work/tools.sh"
  run_cycle "$one_cycle"
  cat "$work/cycle-$one_cycle/result"
  exit 0
fi

[ -x "$saver" ] || fail "no $saver (build the tests first: cmake --build $build --target power_cut_saver)"
for tool in mkfs.ext4 e2fsck debugfs; do
  command -v "$tool" >/dev/null || PATH=$PATH:/sbin:/usr/sbin
  command -v "$tool" >/dev/null || skip "$tool is not installed (package e2fsprogs)"
done
guest_find_tools ext4 virtio_blk

rm -rf "$work"
mkdir -p "$work"
guest_make_root "$work/root"
guest_add_program "$saver" /power_cut_saver
for m in virtio_pci virtio_blk crc32c_generic ext4; do
  guest_add_module "$m" || fail "cannot take module $m from $moddir"
done
{
  guest_init_head
  echo 'mkdir -p /mnt'
  # The kernel hands velkaro_mount=... from its command line to init's environment.
  echo 'mount -t ext4 -o "${velkaro_mount:-defaults}" /dev/vda /mnt || echo "VELKARO_POWER_CUT_ERROR mount"'
  echo '/power_cut_saver save /mnt/velkaro/'
  echo 'echo "VELKARO_POWER_CUT_ERROR saver ended with $?"'
  echo 'poweroff -f'
} >"$root/init"
chmod +x "$root/init"
guest_pack "$work/initrd.cpio"

# Generation 0 of both files, made on the host, so that every save in the guest replaces a file.
mkdir -p "$work/seed/velkaro"
"$saver" seed "$work/seed/velkaro/" || fail "the saver could not write generation 0"
declare -p qemu kernel saver max_delay_ms >"$work/tools.sh"

echo "Power cuts: $cycles cycle(s), $jobs guest(s) at a time, kernel $kernel, work folder $work"
start=$(date +%s)
seq 1 "$cycles" | xargs -P "$jobs" -I{} bash "$0" -b "$build" -w "$work" --cycle {}
elapsed=$(($(date +%s) - start))

whole=0
older=0
torn=0
errors=0
failed=()
for ((i = 1; i <= cycles; i++)); do
  line=$(cat "$work/cycle-$i/result" 2>/dev/null || echo "cycle $i: ERROR no result")
  case "$line" in
    *": ok "*) whole=$((whole + 1)) ;;
    *": older "*) whole=$((whole + 1)); older=$((older + 1)); failed+=("$line") ;;
    *": torn "* | *": damaged "*) torn=$((torn + 1)); failed+=("$line") ;;
    *) errors=$((errors + 1)); failed+=("$line") ;;
  esac
done
echo "Power cuts: $cycles cycle(s) in $elapsed s ($((elapsed * jobs / (cycles > 0 ? cycles : 1))) s a cycle per guest)"
echo "  whole files:                      $whole"
echo "  older than the last reported save: $older"
echo "  torn or damaged:                  $torn"
echo "  guest errors:                     $errors"
for line in "${failed[@]+"${failed[@]}"}"; do
  n=$(echo "$line" | awk '{sub(":", "", $2); print $2}')
  echo "  FAILED $line"
  echo "         kept in $work/cycle-$n"
done
[ "$whole" -eq "$cycles" ] && [ "$older" -eq 0 ] || exit 1
exit 0
