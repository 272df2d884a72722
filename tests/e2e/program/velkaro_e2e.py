# SPDX-License-Identifier: GPL-3.0-or-later
"""End-to-end tests of the real velkaro binary: a private X server, D-Bus session and
accessibility bus per test, the program driven through AT-SPI by control name
(VELKARO_AUTOMATION=1 puts each control's layout name into its accessible description), the
simulated mouse's log and velkaro-cli to check what happened.

Environment given by CTest: VELKARO_BIN, VELKARO_CLI, VELKARO_ARTIFACTS.
"""

import json
import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import unittest

BIN = os.environ.get("VELKARO_BIN", "")
CLI = os.environ.get("VELKARO_CLI", "")
ARTIFACTS = os.environ.get("VELKARO_ARTIFACTS", tempfile.gettempdir())


def wait_until(predicate, timeout=10.0, step=0.05):
    """Polls predicate until it returns something true; returns it, or None on timeout."""
    end = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= end:
            return None
        time.sleep(step)


class Desktop:
    """An X server (Xvfb, or XWayland under a headless Weston: a Wayland session) and a D-Bus
    session with the accessibility bus, shared by the tests of one process (the accessibility
    library binds to the first bus it sees); a tray host on request."""

    def __init__(self, screen="1280x900", server="xvfb"):
        self.screen = tuple(int(v) for v in screen.split("x"))
        self.root = tempfile.mkdtemp(prefix="velkaro-e2e-")
        self.runtime = os.path.join(self.root, "run")
        os.makedirs(self.runtime, mode=0o700)
        self.procs = []
        self.env = dict(os.environ)
        self.env.update({
            "XDG_RUNTIME_DIR": self.runtime,
            "HOME": self.root,
            "NO_AT_BRIDGE": "0",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_ACCESSIBILITY": "1",
            "VELKARO_AUTOMATION": "1",
        })
        self.env.pop("QT_QPA_PLATFORM", None)
        self.env.pop("WAYLAND_DISPLAY", None)
        if server == "weston":
            self._start_weston(screen)
        else:
            self._start_xvfb(screen)
        self.env["DISPLAY"] = self.display
        bus = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"],
                             env=self.env, capture_output=True, text=True, check=True)
        lines = bus.stdout.split()
        self.env["DBUS_SESSION_BUS_ADDRESS"] = lines[0]
        self.bus_pid = int(lines[1])
        self._spawn(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
        # The accessibility bus answers once its launcher has registered.
        wait_until(self._a11y_ready, 10)
        self.tray_host = None

    def _start_xvfb(self, screen):
        # The server picks a free display itself and says which, so parallel tests never collide.
        read_end, write_end = os.pipe()
        server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen + "x24",
                                   "-nolisten", "tcp", "-noreset"], pass_fds=(write_end,),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(server)
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as r:
            while not number.endswith(b"\n"):
                chunk = r.read(1)
                if not chunk:
                    raise RuntimeError("Xvfb did not start")
                number += chunk
        self.display = ":" + number.decode().strip()

    def _start_weston(self, screen):
        """A Wayland session: Weston's headless backend with XWayland, whose X display Weston
        chooses and names in its log (the X server itself starts with the first X client)."""
        width, height = screen.split("x")
        log = os.path.join(self.root, "weston.log")
        self.weston_log = log
        self.env["XDG_SESSION_TYPE"] = "wayland"
        server = subprocess.Popen(["weston", "--backend=headless-backend.so", "--xwayland", "--idle-time=0",
                                   "--socket=wayland-velkaro", "--width=" + width, "--height=" + height,
                                   "--log=" + log], env=self.env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        self.procs.append(server)

        def display():
            try:
                with open(log) as f:
                    found = re.search(r"xserver listening on display (:\d+)", f.read())
            except FileNotFoundError:
                return None
            return found.group(1) if found else None
        self.display = wait_until(lambda: display() or server.poll() is not None, 15)
        if not isinstance(self.display, str):
            said = open(log).read()[-2000:] if os.path.exists(log) else ""
            raise RuntimeError("weston did not start with XWayland: " + said)
        # Absolute: each test's programs have a runtime folder of their own.
        self.env["WAYLAND_DISPLAY"] = os.path.join(self.runtime, "wayland-velkaro")

    def start_tray(self, edge="bottom", align="right"):
        self.tray_host = subprocess.Popen(
            ["trayer", "--edge", edge, "--align", align, "--widthtype", "pixel", "--width", "120",
             "--height", "32", "--transparent", "false"], env=self.env, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        time.sleep(0.5)

    def stop_tray(self):
        if self.tray_host is not None:
            self.tray_host.terminate()
            self.tray_host.wait(5)
            self.tray_host = None

    def _a11y_ready(self):
        r = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                            "org.a11y.Bus.GetAddress"], env=self.env, capture_output=True, text=True)
        return r.returncode == 0

    def _spawn(self, argv):
        p = subprocess.Popen(argv, env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(p)
        return p

    def screenshot(self, name):
        path = os.path.join(ARTIFACTS, name)
        os.makedirs(ARTIFACTS, exist_ok=True)
        subprocess.run(["import", "-window", "root", path], env=self.env, capture_output=True)
        return path

    def capture(self, x, y, width, height):
        """The pixels of a part of the screen, to tell whether something there moves."""
        r = subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (width, height, x, y), "rgb:-"],
                           env=self.env, capture_output=True)
        return r.stdout

    def close(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
        try:
            os.kill(self.bus_pid, signal.SIGTERM)
        except (OSError, AttributeError):
            pass
        shutil.rmtree(self.root, ignore_errors=True)


class Sandbox:
    """What one test's programs share: a runtime folder (the single-instance lock), a home and a
    data folder."""

    def __init__(self, desktop):
        self.root = tempfile.mkdtemp(prefix="t-", dir=desktop.root)
        self.runtime = os.path.join(self.root, "run")
        os.makedirs(self.runtime, mode=0o700)
        self.env = dict(desktop.env)
        self.env.update({"XDG_RUNTIME_DIR": self.runtime, "HOME": self.root})


class Program:
    """One run of velkaro in a sandbox, with its own simulated mouse."""

    def __init__(self, desktop, sandbox, args=(), simulate="4k", data=None, extra_env=None):
        self.desktop = desktop
        self.data = data or os.path.join(sandbox.root, "data")
        self.log = os.path.join(sandbox.root, "sim.log")
        self.control = os.path.join(sandbox.root, "sim.control")
        if not os.path.exists(self.control):
            os.mkfifo(self.control, 0o600)  # the program reads only a FIFO others may not write
        self.env = dict(sandbox.env)
        self.env.update({
            "VELKARO_DATA_DIR": self.data,
            "VELKARO_SIMULATE": simulate,
            "VELKARO_SIM_LOG": self.log,
            "VELKARO_SIM_CONTROL": self.control,
            "VELKARO_SIM_FAST": "1",
        })
        for name, value in (extra_env or {}).items():
            if value is None:
                self.env.pop(name, None)  # as `env -u NAME`
            else:
                self.env[name] = value
        self.stderr = open(os.path.join(sandbox.root, "velkaro.%d.err" % time.monotonic_ns()), "w+")
        self.proc = subprocess.Popen([BIN] + list(args), env=self.env, stdout=subprocess.DEVNULL,
                                     stderr=self.stderr)
        self._control_fd = None

    def send(self, command):
        """A command for the simulated mouse (plug 4k, unplug 4k, battery 50, reports off)."""
        if self._control_fd is None:
            self._control_fd = os.open(self.control, os.O_WRONLY)
        os.write(self._control_fd, (command + "\n").encode())

    def alive(self):
        return self.proc.poll() is None

    def wait(self, timeout=20):
        try:
            return self.proc.wait(timeout)
        finally:
            if self._control_fd is not None:
                os.close(self._control_fd)
                self._control_fd = None

    def terminate(self, sig=signal.SIGTERM, timeout=20):
        if self.alive():
            self.proc.send_signal(sig)
        return self.wait(timeout)

    def kill(self):
        if self.alive():
            self.proc.kill()
            self.proc.wait(5)

    def errors(self):
        self.stderr.flush()
        self.stderr.seek(0)
        return self.stderr.read()

    def log_lines(self):
        try:
            with open(self.log) as f:
                return [line.strip() for line in f if line.strip()]
        except FileNotFoundError:
            return []

    def wait_for_command(self, code, after=0, timeout=20, position=3):
        """Waits until the mouse received a report of command `code` (hex) past line `after` of its
        log; the command code is byte `position` of a framed report (0 for Bluetooth LE)."""
        def seen():
            lines = self.log_lines()[after:]
            return any(len(line.split()) > position and line.split()[position] == code for line in lines)
        return wait_until(seen, timeout, 0.1)

    def settled_log(self, after, pause):
        """The mouse's log past line `after`, once a pause of `pause` seconds brought nothing new."""
        last = None
        while True:
            time.sleep(pause)
            now = self.log_lines()[after:]
            if now == last:
                return now
            last = now

    def cli(self, *args):
        env = dict(self.env)
        return subprocess.run([CLI] + list(args), env=env, capture_output=True, text=True, timeout=30)


class Accessibility:
    """The program's controls through AT-SPI, found by layout name (in the running copy)."""

    def __init__(self, desktop, program=None):
        self.pid = program.proc.pid if program is not None else None
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = desktop.env["DBUS_SESSION_BUS_ADDRESS"]
        os.environ["DISPLAY"] = desktop.display
        import pyatspi  # noqa: imported here, once the private buses are known
        self.pyatspi = pyatspi

    def app(self):
        desktop = self.pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            a = desktop.getChildAtIndex(i)
            if a is None or not a.name or "velkaro" not in a.name.lower():
                continue
            try:
                if self.pid is not None and a.get_process_id() != self.pid:
                    continue
            except Exception:
                continue
            return a
        return None

    def find(self, name, timeout=10.0):
        def look():
            app = self.app()
            return self._search(app, name) if app is not None else None
        return wait_until(look, timeout, 0.2)

    def _search(self, node, name, depth=0):
        if node is None or depth > 60:
            return None
        try:
            if node.description == name:
                return node
            for i in range(node.childCount):
                found = self._search(node.getChildAtIndex(i), name, depth + 1)
                if found is not None:
                    return found
        except Exception:  # a widget may go while it is walked
            return None
        return None

    def open_popup(self, opener, timeout=10.0):
        """Runs opener() and returns the popup menu it shows, as a screen reader learns of it: from
        its "showing" event (menus are no children of the program's windows); None if none shows."""
        from gi.repository import Atspi, GLib
        shown = []

        def on_event(event):
            try:
                if event.detail1 == 1 and event.source.get_role() == Atspi.Role.POPUP_MENU:
                    shown.append(event.source)
            except Exception:
                pass
        listener = Atspi.EventListener.new(on_event)
        listener.register("object:state-changed:showing")
        try:
            opener()
            context = GLib.MainContext.default()
            end = time.monotonic() + timeout
            while not shown and time.monotonic() < end:
                while context.iteration(False):
                    pass
                time.sleep(0.02)
        finally:
            listener.deregister("object:state-changed:showing")
        return shown[-1] if shown else None

    def press_menu_item(self, menu, name):
        """Presses the item of that name (its description under VELKARO_AUTOMATION=1) of a popup menu."""
        for i in range(menu.get_child_count()):
            item = menu.get_child_at_index(i)
            if item is not None and item.get_description() == name:
                return self.press(item)
        raise AssertionError("the menu has no item %s" % name)

    def showing(self, node):
        try:
            return node.getState().contains(self.pyatspi.STATE_SHOWING)
        except Exception:
            return False

    def press(self, node):
        action = node.queryAction()
        for i in range(action.nActions):
            if action.getName(i) in ("Press", "press", "click", "Toggle", "toggle", "SetFocus"):
                if action.getName(i) not in ("SetFocus",):
                    return action.doAction(i)
        return action.doAction(0)

    def set_value(self, node, value):
        node.queryValue().currentValue = float(value)

    def open_section(self, check_box, timeout=10.0):
        """Unfolds a section of the settings by its header check box, as a user does: a folded
        section's controls are made only then. The header, or None when there is none."""
        node = self.find(check_box, timeout)
        if node is None:
            return None
        if not node.getState().contains(self.pyatspi.STATE_CHECKED):
            self.press(node)
            time.sleep(0.3)
        return node


class KeyTimes:
    """The X server's own times of every key press and release on the desktop, as XInput2 raw
    events report them to any client: what a recording should have measured, whenever the typing
    program managed to send its keys."""

    def __init__(self, desktop):
        from Xlib import display
        from Xlib.ext import xinput
        self._display = display.Display(desktop.display)
        self._display.xinput_query_version()
        self._display.screen().root.xinput_select_events(
            [(xinput.AllMasterDevices, xinput.RawKeyPressMask | xinput.RawKeyReleaseMask)])
        self._display.sync()
        self._kinds = {xinput.RawKeyPress: "down", xinput.RawKeyRelease: "up"}
        self.events = []  # (action, server time in ms, X key code), in order

    def collect(self):
        """Takes in what the server sent until now."""
        self._display.sync()
        while self._display.pending_events():
            e = self._display.next_event()
            kind = self._kinds.get(getattr(e, "evtype", None))
            if kind is None:
                continue
            # The raw event after its generic header: device id (2 bytes), time (4), detail (4).
            data = bytes(e.data)
            self.events.append((kind, int.from_bytes(data[2:6], "little"), int.from_bytes(data[6:10], "little")))

    def close(self):
        self._display.close()


def window_visible(desktop, title="Velkaro"):
    r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % title],
                       env=desktop.env, capture_output=True, text=True)
    return r.returncode == 0 and r.stdout.strip() != ""


def popup_position(desktop, size):
    """x, y of the program's mapped popup window of `size` ("WxH", or "W" for any height, as the
    key menu of 200 px whose height follows its rows), or None while there is none."""
    r = subprocess.run(["xwininfo", "-root", "-tree"], env=desktop.env, capture_output=True, text=True)
    wanted = " %s+" % size if "x" in size else " %sx" % size
    for line in r.stdout.splitlines():
        if '"velkaro": ("velkaro" "velkaro")' not in line or wanted not in line:
            continue
        info = subprocess.run(["xwininfo", "-id", line.split()[0]], env=desktop.env, capture_output=True, text=True)
        if "IsViewable" in info.stdout:
            x, y = (int(v) for v in line.split()[-1].lstrip("+").split("+"))
            return x, y
    return None


def popup_geometry(desktop, width):
    """x, y, width, height of the program's mapped popup window `width` pixels wide, or None."""
    r = subprocess.run(["xwininfo", "-root", "-tree"], env=desktop.env, capture_output=True, text=True)
    for line in r.stdout.splitlines():
        if '"velkaro": ("velkaro" "velkaro")' not in line or " %dx" % width not in line:
            continue
        info = subprocess.run(["xwininfo", "-id", line.split()[0]], env=desktop.env, capture_output=True, text=True)
        if "IsViewable" in info.stdout:
            size, absolute = line.split()[-2], line.split()[-1]
            w, h = (int(v) for v in size.split("+")[0].split("x"))
            x, y = (int(v) for v in absolute.lstrip("+").split("+"))
            return x, y, w, h
    return None


TRAY_MENU = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "res", "traymenu.xml")
MENU_ROW = 22  # a menu's row height; the rows start 2 px below its top edge


def tray_menu_width():
    import xml.etree.ElementTree as ElementTree
    return int(ElementTree.parse(TRAY_MENU).getroot().get("width"))


def open_tray_menu(desktop, icon, scale=1):
    """Right-clicks the tray icon at `icon` (x, y); the menu's x, y, width, height once it shows.
    A tray icon that has just been embedded may not take a click yet, and the tray may still move
    it into place: while no menu shows, the click is given again where the icon is now, as a user
    would."""
    for attempt in range(4):
        if attempt:
            icon = tray_icon_position(desktop) or icon
        subprocess.run(["xdotool", "mousemove", str(icon[0]), str(icon[1]), "click", "3"], env=desktop.env)
        menu = wait_until(lambda: popup_geometry(desktop, tray_menu_width() * scale), 3)
        if menu:
            return menu
    return None


def click_tray_menu_row(desktop, menu, name, scale=1):
    """Clicks the row of that name of the open tray menu (x, y, width, height). The program puts
    rows of its own (the profiles) after the layout's first row, so the first row is counted from
    the top and every later one from the bottom."""
    import xml.etree.ElementTree as ElementTree
    rows = [node.get("name", "") for node in ElementTree.parse(TRAY_MENU).getroot() if node.get("visible") != "false"]
    x, y, w, h = menu
    index = rows.index(name)
    if index == 0:
        row_y = y + (2 + MENU_ROW // 2) * scale
    else:
        row_y = y + h - (2 + (len(rows) - 1 - index) * MENU_ROW + MENU_ROW // 2) * scale
    subprocess.run(["xdotool", "mousemove", str(x + w // 2), str(row_y), "click", "1"], env=desktop.env)


def main_window_geometry(desktop):
    """x, y, width, height of the program's main window (titled "Velkaro"), or None."""
    r = subprocess.run(["xwininfo", "-root", "-tree"], env=desktop.env, capture_output=True, text=True)
    for line in r.stdout.splitlines():
        if '"Velkaro": (' not in line:
            continue
        match = re.search(r"(\d+)x(\d+)[+-]+-?\d+[+-]+-?\d+\s+\+(-?\d+)\+(-?\d+)\s*$", line)
        if match:
            w, h, x, y = (int(v) for v in match.groups())
            return x, y, w, h
    return None


def tray_icon_position(desktop):
    """Absolute centre of the tray icon window, from the tray host's tree."""
    r = subprocess.run(["xwininfo", "-root", "-tree"], env=desktop.env, capture_output=True, text=True)
    for line in r.stdout.splitlines():
        if '"velkaro": ("velkaro" "velkaro")' not in line:
            continue
        parts = line.split()
        size, absolute = parts[-2], parts[-1]
        w, h = (int(v) for v in size.split("+")[0].split("x"))
        if w > 64 or h > 64:
            continue
        x, y = (int(v) for v in absolute.lstrip("+").split("+"))
        # An icon of a tray that went may linger unmapped; only the one on the screen counts.
        info = subprocess.run(["xwininfo", "-id", parts[0]], env=desktop.env, capture_output=True, text=True)
        if "IsViewable" not in info.stdout:
            continue
        return x + w // 2, y + h // 2
    return None


def tray_icon_window(desktop):
    """The tray icon's X window embedded in the tray host, or None."""
    r = subprocess.run(["xwininfo", "-root", "-tree"], env=desktop.env, capture_output=True, text=True)
    for line in r.stdout.splitlines():
        if "velkaro" in line.lower() and ("tray" in line.lower() or "systemtray" in line.lower()):
            return line.split()[0]
    return None


def bus_property(env, name):
    """A property of the program's interface through gdbus, written as busctl writes it
    ('s "Fast"', 'i 42', 'b true'), or None while it cannot be read."""
    r = subprocess.run(["gdbus", "call", "--session", "-d", "org.velkaro.Velkaro1", "-o", "/org/velkaro/Velkaro1",
                        "-m", "org.freedesktop.DBus.Properties.Get", "org.velkaro.Velkaro1", name], env=env,
                       capture_output=True, text=True, timeout=30)
    if r.returncode != 0:
        return None
    value = r.stdout.strip()
    if value.startswith("(<") and value.endswith(">,)"):
        value = value[2:-3]
    if value in ("true", "false"):
        return "b " + value
    if value.startswith("'") and value.endswith("'"):
        return 's "%s"' % value[1:-1]
    return "i " + value


_desktop = None


def shared_desktop(screen="1280x900", server="xvfb"):
    global _desktop
    if _desktop is None:
        _desktop = Desktop(screen, server)
    return _desktop


def close_shared_desktop():
    global _desktop
    if _desktop is not None:
        _desktop.close()
        _desktop = None


class ProgramTestCase(unittest.TestCase):
    tray = False
    screen = "1280x900"  # one size and server per test file: the desktop is shared by the file's tests
    server = "xvfb"  # or "weston": a Wayland session whose X server is XWayland

    def setUp(self):
        if not BIN or not os.path.exists(BIN):
            self.skipTest("velkaro binary not given")
        self.desktop = shared_desktop(self.screen, self.server)
        self.sandbox = Sandbox(self.desktop)
        self.programs = []
        if self.tray:
            self.desktop.start_tray()

    def tearDown(self):
        for p in self.programs:
            p.kill()
        self.desktop.stop_tray()

    def start(self, *args, **kw):
        p = Program(self.desktop, self.sandbox, args, **kw)
        self.programs.append(p)
        return p

    def a11y(self, program=None):
        return Accessibility(self.desktop, program or (self.programs[0] if self.programs else None))

    def open_page(self, program):
        """The program's controls, once its mouse page is shown."""
        a11y = self.a11y(program)
        page = a11y.find("ms_2_page", 15)
        self.assertIsNotNone(page, "the mouse's page did not appear")
        self.assertTrue(wait_until(lambda: a11y.showing(page), 15), "the mouse's page is not shown")
        return a11y

    def assert_one_macro_of_a_and_b(self, program):
        """The files hold one macro, and it starts with "a" and "b" typed (their presses and
        releases)."""
        r = program.cli("macros", "--json")
        self.assertEqual(r.returncode, 0, r.stderr)
        macros = json.loads(r.stdout)
        self.assertEqual(len(macros), 1, r.stdout)
        keys = [(s["key"], s["action"]) for s in macros[0]["steps"]]
        self.assertEqual(keys[:4], [(0x04, "down"), (0x04, "up"), (0x05, "down"), (0x05, "up")], r.stdout)

    def record_macro(self, a11y, keys, delay_ms=150):
        """Opens the macro editor, adds a macro, records `keys` typed on the X server (where the
        hook library listens) and leaves the editor open."""
        a11y.press(a11y.find("ms_2_btn_macro"))
        add = a11y.find("ms_2_macro_add_btn", 10)
        self.assertIsNotNone(add, "the macro editor did not open")
        a11y.press(add)
        time.sleep(0.5)
        record = a11y.find("ms_2_macro_record_btn")
        a11y.press(record)
        time.sleep(0.8)
        subprocess.run(["xdotool", "key", "--delay", str(delay_ms)] + list(keys), env=self.desktop.env, check=True)
        time.sleep(0.8)
        a11y.press(record)
        time.sleep(0.8)
