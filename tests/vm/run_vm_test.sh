#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the in-VM test program inside a qemu guest booted from the installed Debian kernel, with
# an initramfs holding busybox, the program and its shared libraries, and the kernel modules hid,
# uhid and hid-generic. The program's exit status, printed on the serial console, becomes ours.
#
#   run_vm_test.sh <test executable> <work folder> [arguments for the test program...]
#
# Exit 0 when the guest's tests pass, 1 when they fail or the guest never reports, 77 (skip) when
# there is no qemu, kernel or busybox to run it with.
# Environment: VELKARO_VM_KERNEL (kernel version to boot), VELKARO_VM_TIMEOUT (seconds, default
# 420), VELKARO_VM_GUEST_TIMEOUT (seconds for the tests inside, default 240), VELKARO_VM_ACCEL
# (default tcg), VELKARO_VM_FILES (space-separated files copied to /data in the guest, with the
# shared libraries a library among them needs), VELKARO_VM_BLUETOOTH=1 (the guest also gets a
# system bus, two virtual Bluetooth LE controllers that see each other (btvirt) and bluetoothd,
# before the tests start; see guest_bluetooth.sh), VELKARO_VM_GUEST_ENV ("NAME=value ..." set for
# the tests in the guest).
set -uo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 <test executable> <work folder> [test arguments...]" >&2
  exit 2
fi
exe=$(readlink -f "$1")
work=$2
shift 2
test_args=("$@")

skip() {
  echo "SKIP: $*"
  exit 77
}
fail() {
  echo "FAIL: $*"
  exit 1
}

[ -x "$exe" ] || fail "no test executable at $exe"
# shellcheck source=guest_image.sh
. "$(dirname "$(readlink -f "$0")")/guest_image.sh"
guest_find_tools uhid
bluetooth=${VELKARO_VM_BLUETOOTH:-}
if [ -n "$bluetooth" ]; then
  # shellcheck source=guest_bluetooth.sh
  . "$(dirname "$(readlink -f "$0")")/guest_bluetooth.sh"
  guest_bluetooth_check
fi

rm -rf "$work"
guest_make_root "$work/root"
guest_add_program "$exe" /velkaro_vm_tests

# Files the tests read in the guest, such as a library they load at run time.
for f in ${VELKARO_VM_FILES:-}; do
  [ -f "$f" ] || fail "no file $f (VELKARO_VM_FILES)"
  guest_add_program "$f" "/data/$(basename "$f")"
done

# The Bluetooth guest plays no HID device: it carries only what its tests use.
if [ -z "$bluetooth" ]; then
  for m in hid uhid hid-generic; do
    guest_add_module "$m" || fail "cannot take module $m from $moddir"
  done
else
  guest_bluetooth_add
fi

{
  guest_init_head
  [ -z "$bluetooth" ] || guest_bluetooth_init
  # VELKARO_VM_GUEST_ENV: "NAME=value ..." for the tests in the guest, such as VELKARO_DEBUG=1.
  for assignment in ${VELKARO_VM_GUEST_ENV:-}; do printf "export '%s'\n" "$assignment"; done
  # A hung test ends here, long before qemu's own timeout, with what it printed so far.
  printf 'timeout %s /velkaro_vm_tests' "${VELKARO_VM_GUEST_TIMEOUT:-240}"
  for a in "${test_args[@]+"${test_args[@]}"}"; do printf " '%s'" "$a"; done
  echo
  echo 'result=$?'
  [ -z "$bluetooth" ] || guest_bluetooth_after
  echo 'echo "VELKARO_VM_RESULT=$result"'
  echo 'sync'
  echo 'poweroff -f'
} >"$root/init"
chmod +x "$root/init"

initrd=$work/initrd.cpio
guest_pack "$initrd"

timeout_s=${VELKARO_VM_TIMEOUT:-420}
log=$work/console.log
echo "Booting $kernel ($(du -h "$initrd" | cut -f1) initramfs, modules: ${module_order[*]})"
start=$(date +%s)
timeout -k 10 "$timeout_s" "$qemu" -accel "${VELKARO_VM_ACCEL:-tcg}" -nographic -no-reboot -nic none \
  -m 512 -smp 2 -kernel "$kernel" -initrd "$initrd" \
  -append "console=ttyS0 quiet loglevel=3 panic=-1 rdinit=/init" </dev/null >"$log" 2>&1
qemu_status=$?
elapsed=$(($(date +%s) - start))

guest_clean_log "$log"
echo "(guest ran ${elapsed} s, qemu exit status $qemu_status)"

result=$(grep -a -o 'VELKARO_VM_RESULT=[0-9]*' "$log" | tail -n 1)
if [ -z "$result" ]; then
  if [ "$qemu_status" -eq 124 ] || [ "$qemu_status" -eq 137 ]; then
    fail "the guest did not finish within ${timeout_s} s"
  fi
  fail "the guest ended without reporting a result"
fi
rc=${result#VELKARO_VM_RESULT=}
[ "$rc" -ne 143 ] || fail "the tests in the guest did not finish within ${VELKARO_VM_GUEST_TIMEOUT:-240} s"
[ "$rc" -eq 0 ] || fail "the tests in the guest failed (exit status $rc)"
echo "PASS: the tests in the guest passed"
exit 0
