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
# shared libraries a library among them needs).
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
qemu=$(command -v qemu-system-x86_64) || skip "qemu-system-x86_64 is not installed (package qemu-system-x86)"
busybox=""
for candidate in /bin/busybox /usr/bin/busybox; do
  # The guest has no C library of its own for busybox: it must be the static build.
  if [ -x "$candidate" ] && ! ldd "$candidate" >/dev/null 2>&1; then
    busybox=$candidate
    break
  fi
done
[ -n "$busybox" ] || skip "no static busybox (package busybox-static)"
command -v cpio >/dev/null || skip "cpio is not installed"

# The kernel: the newest /boot/vmlinuz-<version> with a module tree that has uhid.
kernel_version=${VELKARO_VM_KERNEL:-}
if [ -z "$kernel_version" ]; then
  for image in $(ls /boot/vmlinuz-* 2>/dev/null | sort -V -r); do
    v=${image#/boot/vmlinuz-}
    if [ -r "$image" ] && [ -f "/lib/modules/$v/modules.dep" ] &&
       grep -q '/uhid\.ko' "/lib/modules/$v/modules.dep"; then
      kernel_version=$v
      break
    fi
  done
fi
[ -n "$kernel_version" ] || skip "no readable kernel with the uhid module (package linux-image-amd64)"
kernel=/boot/vmlinuz-$kernel_version
moddir=/lib/modules/$kernel_version
[ -r "$kernel" ] || skip "$kernel is not readable"

rm -rf "$work"
root=$work/root
mkdir -p "$root"/{bin,dev,proc,sys,run,tmp,lib/vm,modules} || fail "cannot make $root"
cp "$busybox" "$root/bin/busybox"

# The program and every shared library it loads; the loader goes where the program's
# interpreter field points, the libraries into one folder named by LD_LIBRARY_PATH.
cp "$exe" "$root/velkaro_vm_tests"
interp=""
copy_libraries_of() {
  local line lib
  while read -r line; do
    case "$line" in
      *"=>"*"("*)
        lib=$(echo "$line" | sed -E 's/.*=> ([^ ]+) .*/\1/')
        [ -f "$lib" ] && [ ! -e "$root/lib/vm/$(basename "$lib")" ] && cp -L "$lib" "$root/lib/vm/"
        ;;
      /*"("*)
        [ -n "$interp" ] || interp=$(echo "$line" | awk '{print $1}')
        ;;
    esac
  done < <(ldd "$1" 2>/dev/null)
}
copy_libraries_of "$exe"
if [ -n "$interp" ]; then
  mkdir -p "$root/$(dirname "$interp")"
  cp -L "$interp" "$root/$interp"
fi

# Files the tests read in the guest, such as a library they load at run time.
mkdir -p "$root/data"
for f in ${VELKARO_VM_FILES:-}; do
  [ -f "$f" ] || fail "no file $f (VELKARO_VM_FILES)"
  cp -L "$f" "$root/data/"
  copy_libraries_of "$f"
done

# The modules with their dependencies, dependencies first, decompressed when the tree has them
# compressed (busybox's insmod loads plain .ko files).
declare -A loaded=()
module_order=()
add_module() {
  local name=$1 line path deps dep
  line=$(grep -E "(^|/)${name}\.ko(\.xz|\.zst|\.gz)?:" "$moddir/modules.dep" | head -n 1)
  [ -n "$line" ] || return 1
  path=${line%%:*}
  deps=${line#*:}
  for dep in $deps; do
    dep=$(basename "$dep")
    dep=${dep%%.ko*}
    [ -n "${loaded[$dep]:-}" ] || add_module "$dep" || return 1
  done
  [ -n "${loaded[$name]:-}" ] && return 0
  loaded[$name]=1
  local out=$root/modules/$name.ko
  case "$path" in
    *.ko) cp "$moddir/$path" "$out" ;;
    *.ko.xz) xz -dc "$moddir/$path" >"$out" ;;
    *.ko.zst) zstd -dcq "$moddir/$path" >"$out" ;;
    *.ko.gz) gzip -dc "$moddir/$path" >"$out" ;;
  esac || return 1
  module_order+=("$name")
}
builtin_module() {
  grep -qE "(^|/)$1\.ko$" "$moddir/modules.builtin" 2>/dev/null
}
for m in hid uhid hid-generic; do
  if builtin_module "$m"; then continue; fi
  add_module "$m" || fail "cannot take module $m from $moddir"
done

{
  echo '#!/bin/busybox sh'
  echo '/bin/busybox --install -s /bin'
  echo 'mount -t proc proc /proc'
  echo 'mount -t sysfs sysfs /sys'
  echo 'mount -t devtmpfs devtmpfs /dev'
  echo 'mount -t tmpfs tmpfs /run'
  echo 'mount -t tmpfs tmpfs /tmp'
  for m in "${module_order[@]}"; do
    echo "insmod /modules/$m.ko || echo 'VELKARO_VM_NOTE: insmod $m failed'"
  done
  echo 'export LD_LIBRARY_PATH=/lib/vm GTEST_COLOR=no HOME=/tmp'
  # A hung test ends here, long before qemu's own timeout, with what it printed so far.
  printf 'timeout %s /velkaro_vm_tests' "${VELKARO_VM_GUEST_TIMEOUT:-240}"
  for a in "${test_args[@]+"${test_args[@]}"}"; do printf " '%s'" "$a"; done
  echo
  echo 'echo "VELKARO_VM_RESULT=$?"'
  echo 'sync'
  echo 'poweroff -f'
} >"$root/init"
chmod +x "$root/init"

initrd=$work/initrd.cpio
(cd "$root" && find . | cpio -o -H newc --quiet) >"$initrd" || fail "cannot pack the initramfs"

timeout_s=${VELKARO_VM_TIMEOUT:-420}
log=$work/console.log
echo "Booting $kernel ($(du -h "$initrd" | cut -f1) initramfs, modules: ${module_order[*]})"
start=$(date +%s)
timeout -k 10 "$timeout_s" "$qemu" -accel "${VELKARO_VM_ACCEL:-tcg}" -nographic -no-reboot -nic none \
  -m 512 -smp 2 -kernel "$kernel" -initrd "$initrd" \
  -append "console=ttyS0 quiet loglevel=3 panic=-1 rdinit=/init" </dev/null >"$log" 2>&1
qemu_status=$?
elapsed=$(($(date +%s) - start))

# The console log without the firmware's screen escapes.
sed -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' -e 's/\x1bc//g' -e 's/\r$//' "$log"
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
