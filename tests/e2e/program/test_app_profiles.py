# SPDX-License-Identifier: GPL-3.0-or-later
"""Profiles that follow the application in use, against the real program with the simulated 4K
receiver: X clients of distinct classes, the foreground window set on the root window as a window
manager sets it (_NET_ACTIVE_WINDOW), and what the simulated mouse receives."""

import os
import struct
import subprocess
import time
import unittest

from velkaro_e2e import (CLI, ProgramTestCase, bus_property, close_shared_desktop, open_tray_menu,
                         tray_icon_position, wait_until)

POLLING_RATE_OFFSET = 2360
BRIGHTNESS_OFFSET = 2340


class AppProfilesBase(ProgramTestCase):

    def cli(self, *args):
        env = dict(self.sandbox.env)
        env["VELKARO_DATA_DIR"] = os.path.join(self.sandbox.root, "data")
        return subprocess.run([CLI] + list(args), env=env, capture_output=True, text=True, timeout=30)

    def ok(self, *args):
        r = self.cli(*args)
        self.assertEqual(r.returncode, 0, "%s: %s" % (args, r.stderr))
        return r.stdout

    def profile_file(self, name, polling, brightness):
        """A profile file of that name with its own polling rate and brightness, imported."""
        base = os.path.join(self.sandbox.root, "base.pro")
        if not os.path.exists(base):
            self.ok("export", "Profile 1", base)
        with open(base, "rb") as f:
            record = bytearray(f.read())
        encoded = name.encode("utf-16-le")
        record[0:200] = encoded + bytes(200 - len(encoded))
        record[POLLING_RATE_OFFSET:POLLING_RATE_OFFSET + 4] = struct.pack("<i", polling)
        record[BRIGHTNESS_OFFSET:BRIGHTNESS_OFFSET + 4] = struct.pack("<i", brightness)
        path = os.path.join(self.sandbox.root, name + ".pro")
        with open(path, "wb") as f:
            f.write(record)
        self.assertEqual(self.ok("import", path), name + "\n")
        return path

    def client(self, instance):
        """An X client whose WM_CLASS instance is `instance`; its window id."""
        p = subprocess.Popen(["xmessage", "-name", instance, "-geometry", "+40+40", instance], env=self.desktop.env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(p.kill)

        def window():
            r = subprocess.run(["xdotool", "search", "--classname", "^%s$" % instance], env=self.desktop.env,
                               capture_output=True, text=True)
            return r.stdout.split()[0] if r.returncode == 0 and r.stdout.strip() else None
        found = wait_until(window, 10)
        self.assertIsNotNone(found, "the X client did not come up")
        return found

    def activate(self, window):
        subprocess.run(["xprop", "-root", "-f", "_NET_ACTIVE_WINDOW", "32x", "-set", "_NET_ACTIVE_WINDOW",
                        str(window)], env=self.desktop.env, check=True)

    def current(self, p):
        value = bus_property(p.env, "CurrentProfile")
        return value[3:-1] if value else None

    def expect_switch(self, p, window, profile, since):
        mark = len(p.log_lines())
        self.activate(window)
        self.assertTrue(wait_until(lambda: self.current(p) == profile, 10), "%s was not selected" % profile)
        frames = self.ok("frames", "--profile", profile, "--since", since).splitlines()
        self.assertTrue(frames, "the test's profiles must differ")
        self.assertEqual(p.settled_log(mark, 0.6), frames, "not exactly the frames of the change to " + profile)



class AppProfiles(AppProfilesBase):

    def test_the_profile_follows_the_window_in_the_foreground(self):
        first = os.path.join(self.sandbox.root, "first.pro")
        self.ok("export", "Profile 1", first)
        fast = self.profile_file("Fast", 5, 1)
        slow = self.profile_file("Slow", 0, 4)
        self.ok("app-rule-add", "alpha", "fast")
        self.ok("app-rule-add", "BETA", "Slow")
        self.ok("app-default", "Profile 1")
        self.ok("app-switching", "on")
        self.assertIn("1. alpha -> Fast\n2. BETA -> Slow\n", self.ok("app-rules"))

        alpha, beta, gamma = self.client("alpha"), self.client("beta"), self.client("gamma")
        p = self.start(simulate="4k")
        self.open_page(p)
        self.assertTrue(wait_until(lambda: self.current(p) == "Profile 1", 20), "the interface is not offered")
        # The mouse gets the whole profile once, so each switch after it sends what differs.
        r = p.cli("apply", "Profile 1")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(p.cli("app-rules", "--json").returncode, 0)

        self.expect_switch(p, alpha, "Fast", first)
        self.expect_switch(p, beta, "Slow", fast)
        # No rule for gamma: the default profile.
        self.expect_switch(p, gamma, "Profile 1", slow)

        # Twenty activations within a second: one apply, of the last one's profile.
        mark = len(p.log_lines())
        for i in range(20):
            self.activate(beta if i % 2 == 0 else alpha)
            time.sleep(0.045)
        self.assertTrue(wait_until(lambda: self.current(p) == "Fast", 10))
        self.assertEqual(p.settled_log(mark, 0.6), self.ok("frames", "--profile", "Fast", "--since", first).splitlines())

        # Switched off, nothing happens.
        self.assertEqual(p.cli("app-switching", "off").returncode, 0)
        mark = len(p.log_lines())
        self.activate(gamma)
        time.sleep(1.5)
        self.assertEqual(self.current(p), "Fast")
        self.assertEqual(p.log_lines()[mark:], [])

    def test_without_the_window_managers_property_switching_is_unavailable(self):
        subprocess.run(["xprop", "-root", "-remove", "_NET_ACTIVE_WINDOW"], env=self.desktop.env)
        p = self.start(simulate="4k")
        self.open_page(p)

        def available():
            return bus_property(p.env, "AppSwitchingAvailable")
        self.assertEqual(wait_until(available, 20), "b false")
        self.activate(self.client("alpha"))
        self.assertTrue(wait_until(lambda: available() == "b true", 10), "the property's arrival was not seen")


class AppProfilesDialog(AppProfilesBase):
    tray = True

    def test_the_dialog_edits_the_rules_from_the_page_and_the_tray(self):
        self.profile_file("Fast", 5, 1)
        p = self.start(simulate="4k")
        a11y = self.open_page(p)
        a11y.press(a11y.find("ms_2_profile_app_btn"))
        switch = a11y.find("app_switch", 10)
        self.assertIsNotNone(switch, "the dialog did not open from the profiles panel")
        self.desktop.screenshot("app_profiles_dialog.png")
        a11y.press(switch)
        edit = a11y.find("app_name_edit")
        edit.queryEditableText().setTextContents("firefox")
        time.sleep(0.3)
        a11y.press(a11y.find("app_rule_add"))
        self.assertTrue(wait_until(lambda: "1. firefox -> Profile 1" in p.cli("app-rules").stdout, 10),
                        p.cli("app-rules").stdout)
        self.assertIn("automatic switching: on", p.cli("app-rules").stdout)
        self.desktop.screenshot("app_profiles_dialog_with_a_rule.png")
        a11y.press(a11y.find("btn_close"))
        self.assertTrue(wait_until(lambda: not a11y.showing(switch), 10), "the dialog did not close")

        # The tray menu's row opens it too.
        self.assertTrue(wait_until(lambda: tray_icon_position(self.desktop), 15))
        at = open_tray_menu(self.desktop, tray_icon_position(self.desktop))
        self.assertIsNotNone(at, "the tray menu did not open")
        # configuration, a separator, Profile 1, Fast, application profiles.
        subprocess.run(["xdotool", "mousemove", str(at[0] + 30), str(at[1] + 2 + 4 * 22 + 11), "click", "1"],
                       env=self.desktop.env)
        self.assertTrue(wait_until(lambda: a11y.find("app_switch", 2) is not None and
                                   a11y.showing(a11y.find("app_switch", 2)), 10), "not opened from the tray")
        self.desktop.screenshot("app_profiles_dialog_from_the_tray.png")
        a11y.press(a11y.find("btn_close"))


def tearDownModule():
    close_shared_desktop()


if __name__ == "__main__":
    unittest.main()
