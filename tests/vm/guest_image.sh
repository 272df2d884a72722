# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the guest runners: finds qemu, a static busybox and a kernel, and fills an initramfs
# root with busybox, programs with the shared libraries they load, and kernel modules with their
# dependencies. The caller defines skip() and fail() (exit 77 and 1) and writes its own /init.
#
#   guest_find_tools <module that the kernel must have>...  sets qemu, busybox, kernel, moddir
#   guest_make_root <folder>                                 sets root, puts busybox in
#   guest_add_program <file> <path in the guest>             the file and the libraries it loads
#   guest_add_module <name>                                  appends to module_order, dependencies first
#   guest_insmod_lines                                       the init lines that load module_order
#   guest_pack <initrd file>

guest_find_tools() {
  qemu=$(command -v qemu-system-x86_64) || skip "qemu-system-x86_64 is not installed (package qemu-system-x86)"
  busybox=""
  local candidate
  for candidate in /bin/busybox /usr/bin/busybox; do
    # The guest has no C library of its own for busybox: it must be the static build.
    if [ -x "$candidate" ] && ! ldd "$candidate" >/dev/null 2>&1; then
      busybox=$candidate
      break
    fi
  done
  [ -n "$busybox" ] || skip "no static busybox (package busybox-static)"
  command -v cpio >/dev/null || skip "cpio is not installed"

  # The kernel: the newest /boot/vmlinuz-<version> whose module tree has every module asked for.
  local kernel_version=${VELKARO_VM_KERNEL:-} image v m ok
  if [ -z "$kernel_version" ]; then
    for image in $(ls /boot/vmlinuz-* 2>/dev/null | sort -V -r); do
      v=${image#/boot/vmlinuz-}
      [ -r "$image" ] && [ -f "/lib/modules/$v/modules.dep" ] || continue
      ok=1
      for m in "$@"; do
        grep -qE "/${m}\.ko" "/lib/modules/$v/modules.dep" "/lib/modules/$v/modules.builtin" 2>/dev/null || ok=""
      done
      if [ -n "$ok" ]; then
        kernel_version=$v
        break
      fi
    done
  fi
  [ -n "$kernel_version" ] || skip "no readable kernel with the modules $* (package linux-image-amd64)"
  kernel=/boot/vmlinuz-$kernel_version
  moddir=/lib/modules/$kernel_version
  [ -r "$kernel" ] || skip "$kernel is not readable"
}

guest_make_root() {
  rm -rf "$1"
  root=$1
  mkdir -p "$root"/{bin,dev,proc,sys,run,tmp,lib/vm,modules,data} || fail "cannot make $root"
  cp "$busybox" "$root/bin/busybox"
  guest_interp=""
  declare -gA guest_loaded=()
  module_order=()
}

# Every shared library the file loads goes into one folder named by LD_LIBRARY_PATH (/lib/vm); the
# loader goes where the program's interpreter field points.
guest_copy_libraries_of() {
  local line lib
  while read -r line; do
    case "$line" in
      *"=>"*"("*)
        lib=$(echo "$line" | sed -E 's/.*=> ([^ ]+) .*/\1/')
        [ -f "$lib" ] && [ ! -e "$root/lib/vm/$(basename "$lib")" ] && cp -L "$lib" "$root/lib/vm/"
        ;;
      /*"("*)
        if [ -z "$guest_interp" ]; then
          guest_interp=$(echo "$line" | awk '{print $1}')
          mkdir -p "$root/$(dirname "$guest_interp")"
          cp -L "$guest_interp" "$root/$guest_interp"
        fi
        ;;
    esac
  done < <(ldd "$1" 2>/dev/null)
}

guest_add_program() {
  [ -f "$1" ] || fail "no file $1"
  mkdir -p "$root/$(dirname "$2")"
  cp -L "$1" "$root/$2" || fail "cannot copy $1"
  guest_copy_libraries_of "$1"
}

# Decompressed when the tree has them compressed: busybox's insmod loads plain .ko files.
guest_add_module() {
  local name=$1 line path deps dep
  if grep -qE "(^|/)${name}\.ko$" "$moddir/modules.builtin" 2>/dev/null; then return 0; fi
  line=$(grep -E "(^|/)${name}\.ko(\.xz|\.zst|\.gz)?:" "$moddir/modules.dep" | head -n 1)
  [ -n "$line" ] || return 1
  path=${line%%:*}
  deps=${line#*:}
  for dep in $deps; do
    dep=$(basename "$dep")
    dep=${dep%%.ko*}
    [ -n "${guest_loaded[$dep]:-}" ] || guest_add_module "$dep" || return 1
  done
  [ -n "${guest_loaded[$name]:-}" ] && return 0
  guest_loaded[$name]=1
  local out=$root/modules/$name.ko
  case "$path" in
    *.ko) cp "$moddir/$path" "$out" ;;
    *.ko.xz) xz -dc "$moddir/$path" >"$out" ;;
    *.ko.zst) zstd -dcq "$moddir/$path" >"$out" ;;
    *.ko.gz) gzip -dc "$moddir/$path" >"$out" ;;
  esac || return 1
  module_order+=("$name")
}

guest_init_head() {
  echo '#!/bin/busybox sh'
  echo '/bin/busybox --install -s /bin'
  echo 'mount -t proc proc /proc'
  echo 'mount -t sysfs sysfs /sys'
  echo 'mount -t devtmpfs devtmpfs /dev'
  echo 'mount -t tmpfs tmpfs /run'
  echo 'mount -t tmpfs tmpfs /tmp'
  local m
  for m in "${module_order[@]}"; do
    echo "insmod /modules/$m.ko || echo 'VELKARO_VM_NOTE: insmod $m failed'"
  done
  echo 'export LD_LIBRARY_PATH=/lib/vm GTEST_COLOR=no HOME=/tmp'
}

guest_pack() {
  (cd "$root" && find . | cpio -o -H newc --quiet) >"$1" || fail "cannot pack the initramfs"
}

# The console log without the firmware's screen escapes.
guest_clean_log() {
  sed -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' -e 's/\x1bc//g' -e 's/\r$//' "$1"
}
