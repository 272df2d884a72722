#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Prints what the program's bus interface costs (not a test): the time from a SelectProfile call to
the first frame at the simulated mouse, and the program's idle wake-ups with the interface on the
bus, a client listening to its signals and automatic switching by application on, with the three
simulated receivers. Runs the real program
on an X server and a session bus of its own.
Usage: scripts/bench-service.py [build folder] [idle seconds] [selects]"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from gi.repository import Gio, GLib

build = sys.argv[1] if len(sys.argv) > 1 else "build/normal"
idle = float(sys.argv[2]) if len(sys.argv) > 2 else 20
selects = int(sys.argv[3]) if len(sys.argv) > 3 else 20
root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
program = os.path.join(root, build, "bin", "velkaro")
cli = os.path.join(root, build, "bin", "velkaro-cli")
NAME, PATH = "org.velkaro.Velkaro1", "/org/velkaro/Velkaro1"

work = tempfile.mkdtemp(prefix="velkaro-bench-")
procs = []
try:
    env = dict(os.environ, XDG_RUNTIME_DIR=os.path.join(work, "run"), HOME=work,
               VELKARO_DATA_DIR=os.path.join(work, "data"), VELKARO_SIMULATE="2g4,4k,4kalt",
               VELKARO_SIM_LOG=os.path.join(work, "sim.log"),
               # Pauses between commands fifty-fold shorter, so each apply is over before the next call.
               VELKARO_SIM_FAST="1")
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    read_end, write_end = os.pipe()
    procs.append(subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x900x24",
                                   "-nolisten", "tcp", "-noreset"], pass_fds=(write_end,),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    os.close(write_end)
    env["DISPLAY"] = ":" + os.fdopen(read_end).readline().strip()
    bus = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"], env=env,
                         capture_output=True, text=True, check=True).stdout.split()
    env["DBUS_SESSION_BUS_ADDRESS"], bus_pid = bus[0], int(bus[1])

    # Two profiles to switch between.
    exported = os.path.join(work, "p.pro")
    subprocess.run([cli, "export", "Profile 1", exported], env=env, check=True, capture_output=True)
    subprocess.run([cli, "import", exported], env=env, check=True, capture_output=True)
    # Automatic switching on: its X connection waits for the root window's property changes.
    subprocess.run([cli, "app-rule-add", "xterm", "Profile 1_1"], env=env, check=True, capture_output=True)
    subprocess.run([cli, "app-switching", "on"], env=env, check=True, capture_output=True)

    velkaro = subprocess.Popen([program, "--tray"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    procs.append(velkaro)
    connection = Gio.DBusConnection.new_for_address_sync(
        env["DBUS_SESSION_BUS_ADDRESS"],
        Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)

    def call(method, args=None):
        return connection.call_sync(NAME, PATH, NAME, method, args, None, Gio.DBusCallFlags.NONE, 60000, None)

    for _ in range(200):
        try:
            call("ListProfiles")
            break
        except GLib.Error:
            time.sleep(0.05)
    changes = []
    connection.signal_subscribe(NAME, "org.freedesktop.DBus.Properties", "PropertiesChanged", PATH, None,
                                Gio.DBusSignalFlags.NONE, lambda *a: changes.append(a), None)
    time.sleep(4)  # recognised, the start's full apply sent

    def switches(pid):
        total = 0
        for task in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/status" % (pid, task)) as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        total += int(line.split()[1])
        return total

    before = switches(velkaro.pid)
    time.sleep(idle)
    wakeups = (switches(velkaro.pid) - before) / idle

    log = env["VELKARO_SIM_LOG"]
    names = ["Profile 1_1", "Profile 1"]
    latencies = []
    for i in range(selects):
        time.sleep(1.0)  # the previous apply is over
        size = os.path.getsize(log) if os.path.exists(log) else 0
        start = time.monotonic()
        call("SelectProfile", GLib.Variant("(s)", (names[i % 2],)))
        while (os.path.getsize(log) if os.path.exists(log) else 0) == size:
            if time.monotonic() - start > 10:
                raise SystemExit("no frame reached the simulated mouse")
            time.sleep(0.0002)
        latencies.append((time.monotonic() - start) * 1000)
    print("idle wake-ups with the interface on the bus and automatic switching on: %.1f /s over %.0f s"
          " (goal <= 20 with three receivers)"
          % (wakeups, idle))
    print("SelectProfile to the first frame at the mouse, %d calls: median %.2f ms, min %.2f ms, max %.2f ms"
          % (len(latencies), statistics.median(latencies), min(latencies), max(latencies)))
finally:
    for p in reversed(procs):
        if p.poll() is None:
            p.terminate()
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
    try:
        os.kill(bus_pid, 15)
    except Exception:
        pass
    shutil.rmtree(work, ignore_errors=True)
