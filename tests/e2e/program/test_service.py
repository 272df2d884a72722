# SPDX-License-Identifier: GPL-3.0-or-later
"""The running program as a desktop service: its interface on the (private) session bus, velkaro-cli
through it while the program runs, and the profiles of the tray menu, against the real program with
the simulated 4K receiver."""

import json
import os
import signal
import struct
import subprocess
import time
import unittest

from velkaro_e2e import (CLI, ProgramTestCase, bus_property, close_shared_desktop, open_tray_menu,
                         tray_icon_position, wait_until)

NAME = "org.velkaro.Velkaro1"
PATH = "/org/velkaro/Velkaro1"
POLLING_RATE_OFFSET = 2360  # of ProfileRecord
BRIGHTNESS_OFFSET = 2340
PROFILE_SIZE = 32996
FAST_BRIGHTNESS = 1
MENU_ROW = 22
MENU_FRAME = 2


class Service(ProgramTestCase):
    tray = True

    # ---- helpers ----

    def call(self, p, method, *args):
        """gdbus call of a method of the interface: (exit status, output, error text)."""
        r = subprocess.run(["gdbus", "call", "--session", "-d", NAME, "-o", PATH, "-m", NAME + "." + method]
                           + [str(a) for a in args], env=p.env, capture_output=True, text=True, timeout=60)
        return r.returncode, r.stdout.strip(), r.stderr.strip()

    def prop(self, p, name):
        value = bus_property(p.env, name)
        self.assertIsNotNone(value, "the property %s cannot be read" % name)
        return value

    def wait_for_service(self, p):
        self.assertTrue(wait_until(lambda: self.call(p, "ListProfiles")[0] == 0, 20), "the interface is not offered")

    def make_two_profiles(self, p, second_polling=5):
        """pro.data with "Profile 1" and a second profile "Fast" that polls at another rate, made with
        velkaro-cli before the program starts."""
        first = os.path.join(self.sandbox.root, "first.pro")
        self.assertEqual(p.cli("export", "Profile 1", first).returncode, 0)
        with open(first, "rb") as f:
            record = bytearray(f.read())
        name = "Fast".encode("utf-16-le")
        record[0:200] = name + bytes(200 - len(name))
        record[POLLING_RATE_OFFSET:POLLING_RATE_OFFSET + 4] = struct.pack("<i", second_polling)
        record[BRIGHTNESS_OFFSET:BRIGHTNESS_OFFSET + 4] = struct.pack("<i", FAST_BRIGHTNESS)
        fast = os.path.join(self.sandbox.root, "fast.pro")
        with open(fast, "wb") as f:
            f.write(record)
        r = p.cli("import", fast)
        self.assertEqual((r.returncode, r.stdout), (0, "Fast\n"), r.stderr)
        return fast

    def list_row(self, a11y, text):
        plist = a11y.find("ms_2_list_profile", 10)
        self.assertIsNotNone(plist)

        def search(node, depth=0):
            if node is None or depth > 8:
                return None
            try:
                if node.name == text and node.childCount == 0:
                    return node
                for i in range(node.childCount):
                    found = search(node.getChildAtIndex(i), depth + 1)
                    if found is not None:
                        return found
            except Exception:
                return None
            return None
        return wait_until(lambda: search(plist), 10)

    def click(self, x, y, button=1):
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", str(button)], env=self.desktop.env)

    def click_row(self, a11y, text):
        row = self.list_row(a11y, text)
        self.assertIsNotNone(row, "no list row " + text)
        x, y = row.queryComponent().getPosition(a11y.pyatspi.DESKTOP_COORDS)
        self.click(x + 20, y + 8)

    def frames_after(self, p, mark, code="08"):
        """What the mouse received past log line `mark`, once an apply ending in `code` is in and
        nothing more arrives."""
        self.assertTrue(p.wait_for_command(code, mark), "no apply reached the mouse")
        return p.settled_log(mark, 0.5)

    def brightness_shown(self, a11y):
        """The brightness the page's label shows (Fast's differs from Profile 1's), with the
        lighting section open."""
        if a11y.open_section("ms_2_check_light") is None:
            return None
        node = a11y.find("ms_2_label_brightness")
        if node is None:
            return None
        try:
            return node.name or node.queryText().getText(0, -1)
        except Exception:
            return None

    def start_monitor(self, p):
        out = open(os.path.join(self.sandbox.root, "monitor.%d" % time.monotonic_ns()), "w+")
        m = subprocess.Popen(["gdbus", "monitor", "--session", "-d", NAME, "-o", PATH], env=p.env, stdout=out,
                             stderr=subprocess.DEVNULL)
        time.sleep(0.5)
        self.addCleanup(lambda: (m.terminate(), m.wait(5), out.close()))

        def seen(text):
            out.flush()
            out.seek(0)
            return any("PropertiesChanged" in line and text in line for line in out.read().splitlines())
        return seen

    def setup_program(self):
        """velkaro-cli on the data folder the program of this test will use, before it runs."""
        class Prep:
            pass
        prep = Prep()
        prep.env = dict(self.sandbox.env)
        prep.env["VELKARO_DATA_DIR"] = os.path.join(self.sandbox.root, "data")
        prep.cli = lambda *args: subprocess.run([CLI] + list(args), env=prep.env, capture_output=True, text=True,
                                                timeout=30)
        return prep

    # ---- tests ----

    def test_select_through_the_bus_is_selecting_in_the_list(self):
        prep = self.setup_program()
        self.make_two_profiles(prep)
        p = self.start(simulate="4k")
        a11y = self.open_page(p)
        self.wait_for_service(p)
        seen = self.start_monitor(p)
        time.sleep(1.5)  # the start's own full apply

        mark = len(p.log_lines())
        self.click_row(a11y, "Fast")
        by_list = self.frames_after(p, mark)
        self.assertTrue(wait_until(lambda: seen("'CurrentProfile': <'Fast'>"), 10),
                        "no change signal for a profile chosen on the page")
        self.assertEqual(self.prop(p, "CurrentProfile"), 's "Fast"')
        self.click_row(a11y, "Profile 1")
        self.frames_after(p, mark + len(by_list))
        profile_1 = self.brightness_shown(a11y)
        self.assertNotEqual(profile_1, str(FAST_BRIGHTNESS))

        mark = len(p.log_lines())
        rc, out, err = self.call(p, "SelectProfile", "fast")
        self.assertEqual(rc, 0, err)
        by_bus = self.frames_after(p, mark)
        self.assertEqual(by_bus, by_list, "the bus's select sent other frames than the list's")
        self.assertEqual(self.prop(p, "CurrentProfile"), 's "Fast"')
        # The page shows the profile.
        self.assertTrue(wait_until(lambda: self.brightness_shown(a11y) == str(FAST_BRIGHTNESS), 10),
                        "the page does not show Fast")
        self.desktop.screenshot("service_selected_through_the_bus.png")

    def test_errors_are_named_and_change_nothing(self):
        p = self.start(simulate="4k")
        self.open_page(p)
        self.wait_for_service(p)
        short = os.path.join(self.sandbox.root, "short.pro")
        with open(short, "wb") as f:
            f.write(b"\0" * 100)
        folder = os.path.join(self.sandbox.root, "a-folder.pro")
        os.makedirs(folder)
        before = self.call(p, "GetRecords")
        cases = [
            (("SelectProfile", "Nobody"), "NoSuchProfile"),
            (("ApplyProfile", "Nobody"), "NoSuchProfile"),
            (("GetProfile", "Nobody"), "NoSuchProfile"),
            (("ExportProfile", "Nobody", os.path.join(self.sandbox.root, "x.pro")), "NoSuchProfile"),
            (("ExportMacro", "Nobody", os.path.join(self.sandbox.root, "x.macro")), "NoSuchProfile"),
            (("ImportProfile", short), "FileShort"),
            (("ImportMacro", short), "FileShort"),
            (("ImportProfile", os.path.join(self.sandbox.root, "missing.pro")), "FileUnreadable"),
            (("ImportProfile", folder), "FileUnreadable"),
            (("ImportProfile", "relative.pro"), "FileUnreadable"),
            (("ExportProfile", "", os.path.join(folder, "no", "such", "x.pro")), "SaveFailed"),
            (("AddAppRule", "firefox", "Nobody"), "NoSuchProfile"),
            (("AddAppRule", " ", "Profile 1"), "InvalidName"),
            (("RemoveAppRule", "0"), "NoSuchRule"),
            (("MoveAppRule", "0", "1"), "NoSuchRule"),
            (("SetDefaultProfile", "Nobody"), "NoSuchProfile"),
        ]
        rules_before = self.call(p, "GetAppRules")
        for args, error in cases:
            rc, out, err = self.call(p, *args)
            self.assertNotEqual(rc, 0, args)
            self.assertIn("org.velkaro.Velkaro1.Error." + error, err, args)
        self.assertEqual(self.call(p, "GetRecords"), before, "a failed call changed something")
        self.assertEqual(self.call(p, "GetAppRules"), rules_before, "a failed call changed the rules")
        self.assertFalse(os.path.exists(os.path.join(self.sandbox.root, "x.pro")))

        # Without a mouse an apply is refused by name, not answered with a success that sent nothing.
        p.send("unplug 4k")
        self.assertTrue(wait_until(lambda: self.prop(p, "Link") == 's "none"', 10))
        rc, out, err = self.call(p, "ApplyProfile", "")
        self.assertIn("org.velkaro.Velkaro1.Error.NoMouse", err)

    def test_battery_change_of_the_mouse_is_signalled(self):
        p = self.start(simulate="4k")
        self.open_page(p)
        self.wait_for_service(p)
        self.assertTrue(wait_until(lambda: self.prop(p, "Link") == 's "4k"', 10))
        seen = self.start_monitor(p)
        p.send("battery 42")
        self.assertTrue(wait_until(lambda: seen("'BatteryLevel': <42>"), 15), "no change signal for the battery")
        self.assertEqual(self.prop(p, "BatteryLevel"), "i 42")
        p.send("battery 60 charging")
        self.assertTrue(wait_until(lambda: seen("'Charging': <true>"), 15), "no change signal for charging")

    def test_import_through_the_bus_lists_the_profile_on_the_page(self):
        p = self.start(simulate="4k")
        a11y = self.open_page(p)
        self.wait_for_service(p)
        exported = os.path.join(self.sandbox.root, "mine.pro")
        rc, out, err = self.call(p, "ExportProfile", "", exported)
        self.assertEqual(rc, 0, err)
        self.assertEqual(os.path.getsize(exported), PROFILE_SIZE)
        rc, out, err = self.call(p, "ImportProfile", exported)
        self.assertEqual((rc, out), (0, "('Profile 1_1',)"), err)
        self.assertIsNotNone(self.list_row(a11y, "Profile 1_1"), "the page does not list the import")
        self.assertEqual(self.prop(p, "CurrentProfile"), 's "Profile 1"', "an import must not switch")
        self.assertIn("Profile 1_1", self.call(p, "ListProfiles")[1])

    def test_cli_goes_through_the_running_program_and_nothing_is_lost(self):
        prep = self.setup_program()
        fast = self.make_two_profiles(prep)
        macro = os.path.join(self.sandbox.root, "m.macro")
        name = "Keys".encode("utf-16-le")
        # One macro record: a name of 24 code units, loop and step counts, 46 steps of 4 bytes.
        with open(macro, "wb") as f:
            f.write(name + bytes(48 - len(name)) + struct.pack("<ii", 1, 1) + bytes([4, 1, 10, 0]) + bytes(45 * 4))
        p = self.start(simulate="4k")
        a11y = self.open_page(p)
        self.wait_for_service(p)
        time.sleep(1.5)

        # A change on the page that no save has written yet: the brightness slider.
        self.assertIsNotNone(a11y.open_section("ms_2_check_light"))
        slider = a11y.find("ms_2_slider_brightness", 10)
        self.assertIsNotNone(slider)
        a11y.set_value(slider, 2)
        time.sleep(0.3)
        shown = json.loads(p.cli("show", "--json").stdout)
        self.assertEqual(shown["lighting"]["brightness"], 2, "reading commands must see unsaved changes")

        r = p.cli("import", fast)
        self.assertEqual((r.returncode, r.stdout), (0, "Fast_1\n"), r.stderr)
        self.assertIsNotNone(self.list_row(a11y, "Fast_1"))
        r = p.cli("import-macro", macro)
        self.assertEqual((r.returncode, r.stdout), (0, "Keys\n"), r.stderr)
        self.assertIn("Keys", p.cli("macros").stdout)

        mark = len(p.log_lines())
        r = p.cli("apply", "Fast")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn('applying "Fast" over the 4K receiver\n', r.stdout)
        self.assertRegex(r.stdout, r"\[1/\d+\] full apply start \(0x0c\)\n")
        self.assertTrue(r.stdout.endswith(" commands sent, settings saved\n"), r.stdout)
        self.assertEqual(self.prop(p, "CurrentProfile"), 's "Fast"')
        self.assertTrue(wait_until(lambda: self.brightness_shown(a11y) == str(FAST_BRIGHTNESS), 10),
                        "the page does not show Fast")
        self.assertEqual(p.log_lines()[mark:][-len(p.cli("frames", "--profile", "Fast").stdout.split("\n")) + 1:],
                         [line for line in p.cli("frames", "--profile", "Fast").stdout.splitlines()])

        status = p.cli("status", "--json")
        self.assertEqual(status.returncode, 0, status.stderr)
        links = {row["link"]: row for row in json.loads(status.stdout)["links"]}
        self.assertEqual(sorted(links), ["2g4", "4k", "4kalt", "ble", "wired"])
        self.assertTrue(links["4k"]["online"])

        self.assertEqual(p.terminate(signal.SIGTERM), 0, p.errors())
        # The program has gone: the same commands work on the files, and everything is there.
        listing = p.cli("list").stdout.splitlines()
        self.assertEqual(listing, ["  Profile 1", "* Fast", "  Fast_1"])
        self.assertEqual(json.loads(p.cli("show", "Profile 1", "--json").stdout)["lighting"]["brightness"], 2)
        self.assertIn("Keys", p.cli("macros").stdout)
        r = p.cli("import-macro", macro)
        self.assertEqual((r.returncode, r.stdout), (0, "Keys_1\n"), r.stderr)

    def open_tray_menu(self):
        self.assertTrue(wait_until(lambda: tray_icon_position(self.desktop), 15), "no tray icon")
        menu = open_tray_menu(self.desktop, tray_icon_position(self.desktop))
        self.assertIsNotNone(menu, "the tray menu did not open")
        return menu[:2]

    def test_tray_menu_profile_rows_select_with_pointer_and_keyboard(self):
        prep = self.setup_program()
        self.make_two_profiles(prep)
        p = self.start("--tray", simulate="4k")
        self.wait_for_service(p)
        time.sleep(1.5)

        # configuration, a separator, the profiles, a separator, exit.
        mx, my = self.open_tray_menu()
        self.desktop.screenshot("service_tray_menu_profiles.png")
        mark = len(p.log_lines())
        self.click(mx + 30, my + MENU_FRAME + 3 * MENU_ROW + MENU_ROW // 2)
        self.assertTrue(wait_until(lambda: self.prop(p, "CurrentProfile") == 's "Fast"', 10),
                        "the tray's profile row did not select")
        self.frames_after(p, mark)

    def test_tray_menu_profile_rows_select_from_the_keyboard(self):
        prep = self.setup_program()
        self.make_two_profiles(prep)
        p = self.start("--tray", simulate="4k")
        self.wait_for_service(p)
        self.assertEqual(self.prop(p, "CurrentProfile"), 's "Profile 1"')
        # The menu takes the focus; Down past "configuration" and the separator to "Profile 1", then
        # to "Fast", and Return.
        self.open_tray_menu()
        subprocess.run(["xdotool", "key", "--delay", "150", "Down", "Down", "Down", "Return"], env=self.desktop.env)
        self.assertTrue(wait_until(lambda: self.prop(p, "CurrentProfile") == 's "Fast"', 10),
                        "the tray's profile row did not select from the keyboard")


def tearDownModule():
    close_shared_desktop()


if __name__ == "__main__":
    unittest.main()
