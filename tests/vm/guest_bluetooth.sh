# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by run_vm_test.sh after guest_image.sh when VELKARO_VM_BLUETOOTH is set: the real
# bluetoothd in the guest, with no radio. The kernel's hci_vhci gives two virtual LE controllers
# (btvirt -l2, package bluez-test-tools) that see each other; a system bus of the guest's own
# (a permissive policy: everything in the guest runs as root) carries BlueZ's API. The device id
# of main.conf is the mouse's, so the Device Information Service of either controller reports it.

guest_bluetooth_check() {
  bluetoothd=""
  local candidate
  for candidate in /usr/libexec/bluetooth/bluetoothd /usr/lib/bluetooth/bluetoothd; do
    [ -x "$candidate" ] && bluetoothd=$candidate && break
  done
  [ -n "$bluetoothd" ] || fail "no bluetoothd (package bluez)"
  command -v btvirt >/dev/null || fail "no btvirt (package bluez-test-tools)"
  command -v dbus-daemon >/dev/null || fail "no dbus-daemon (package dbus)"
  grep -qE '/hci_vhci\.ko' "$moddir/modules.dep" || fail "the kernel has no hci_vhci module"
}

guest_bluetooth_add() {
  local m
  # bluetoothd's crypto (LE pairing) goes through the kernel's AF_ALG sockets.
  for m in af_alg algif_hash algif_skcipher ecb cmac ecc ecdh_generic rfkill crc16 bluetooth hci_vhci; do
    guest_add_module "$m" || fail "cannot take module $m from $moddir"
  done
  guest_add_program "$(command -v dbus-daemon)" /bin/dbus-daemon
  guest_add_program "$bluetoothd" /bin/bluetoothd
  guest_add_program "$(command -v btvirt)" /bin/btvirt
  [ -z "${VELKARO_VM_DEBUG_TOOLS:-}" ] || { guest_add_program "$(command -v dbus-send)" /bin/dbus-send; guest_add_program "$(command -v bluetoothctl)" /bin/bluetoothctl; }
  mkdir -p "$root/etc/bluetooth" "$root/var/lib/bluetooth" "$root/run/dbus"
  echo 'root:x:0:0:root:/tmp:/bin/sh' >"$root/etc/passwd"
  echo 'root:x:0:' >"$root/etc/group"
  cat >"$root/etc/system-bus.conf" <<'CONF'
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=/run/dbus/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_type="method_call"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
CONF
  cat >"$root/etc/bluetooth/main.conf" <<'CONF'
[General]
DeviceID = usb:045E:0091:0001
ControllerMode = le
JustWorksRepairing = always
[Policy]
AutoEnable = true
CONF
}

# Init lines: the bus, the controllers, then bluetoothd; the tests wait for the adapters themselves.
guest_bluetooth_init() {
  echo 'export DBUS_SYSTEM_BUS_ADDRESS=unix:path=/run/dbus/system_bus_socket'
  echo 'mkdir -p /run/dbus'
  echo 'dbus-daemon --config-file=/etc/system-bus.conf --fork || echo "VELKARO_VM_NOTE: no system bus"'
  echo 'btvirt -l2 >/tmp/btvirt.log 2>&1 &'
  echo 'sleep 1'
  # With its debug log: the tail of it is what a failed run shows.
  echo "/bin/bluetoothd -n -d ${VELKARO_VM_BLUETOOTHD_ARGS:-} >/tmp/bluetoothd.log 2>&1 &"
  echo 'echo $! >/run/bluetoothd.pid'
}

# After the tests: what bluetoothd said, when they failed.
guest_bluetooth_after() {
  echo 'if [ "$result" != 0 ]; then echo "--- bluetoothd:"; grep -v "Operation not permitted\|not enabled\|Failed to init\|record$\|Sap driver" /tmp/bluetoothd.log | tail -n 60; fi'
}
