# SPDX-License-Identifier: GPL-3.0-or-later
"""The tray as a desktop brings it: one that starts after the program still gets the icon, the
command line answers --help and --version beside a running copy, and the tray menu opens on the
screen, with the panel at the bottom right or at the top left, where "Open" and "Quit" can be
clicked."""

import os
import subprocess
import time
import unittest

from velkaro_e2e import (BIN, ProgramTestCase, click_tray_menu_row, close_shared_desktop, open_tray_menu,
                         tray_icon_position, wait_until, window_visible)



class TrayLater(ProgramTestCase):
    tray = False

    def test_a_tray_started_later_gets_the_icon_and_the_window_and_the_command_line_leaves_it_alone(self):
        p = self.start("--tray")
        self.assertTrue(wait_until(lambda: self.a11y(p).app() is not None, 20), "the program did not start")
        # No tray yet: the window stays reachable (no window manager here to minimise it into).
        self.assertTrue(wait_until(lambda: window_visible(self.desktop), 10))
        time.sleep(3)
        self.desktop.start_tray()
        self.assertTrue(wait_until(lambda: tray_icon_position(self.desktop), 15), "the late tray got no icon")
        self.assertTrue(wait_until(lambda: not window_visible(self.desktop), 10), "the window did not go to the tray")
        self.desktop.screenshot("tray_started_later.png")

        # --help and --version answer beside the running copy, which stays in the tray.
        for argument, expected in (("--version", "velkaro "), ("--help", "Usage: velkaro")):
            r = subprocess.run([BIN, argument], env=p.env, capture_output=True, text=True, timeout=20)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertTrue(r.stdout.startswith(expected), r.stdout)
        version = subprocess.run([BIN, "--version"], env=p.env, capture_output=True, text=True).stdout.split()
        self.assertEqual(len(version), 2)
        self.assertRegex(version[1], r"^\d+\.\d+\.\d+")
        time.sleep(1)
        self.assertFalse(window_visible(self.desktop), "--version raised the running copy")

        # The tray goes: the window comes back where the user can reach it.
        self.desktop.stop_tray()
        self.assertTrue(wait_until(lambda: window_visible(self.desktop), 10), "the window stayed lost with the tray")
        self.assertTrue(p.alive())
        self.assertEqual(p.terminate(), 0, p.errors())

    def test_without_a_display_it_says_so_and_exits_with_its_own_code(self):
        env = dict(self.sandbox.env)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        env.pop("VELKARO_DEBUG", None)
        r = subprocess.run([BIN, "--tray"], env=env, capture_output=True, text=True, timeout=20)
        self.assertEqual(r.returncode, 3, r.stderr)
        self.assertEqual(len(r.stderr.strip().splitlines()), 1, r.stderr)
        self.assertIn("display", r.stderr)


class TrayMenuOnScreen(ProgramTestCase):
    tray = False

    def open_menu(self):
        menu = open_tray_menu(self.desktop, tray_icon_position(self.desktop))
        self.assertIsNotNone(menu, "the tray menu did not open")
        mx, my, mw, mh = menu
        width, height = self.desktop.screen
        self.assertTrue(mx >= 0 and my >= 0 and mx + mw <= width and my + mh <= height,
                        "the tray menu at %r is not on the %dx%d screen" % (menu, width, height))
        return menu

    def run_at(self, edge, align):
        self.desktop.start_tray(edge, align)
        config = os.path.join(self.sandbox.root, "config")
        entry = os.path.join(config, "autostart", "velkaro.desktop")
        p = self.start(extra_env={"XDG_CONFIG_HOME": config})
        self.assertTrue(wait_until(lambda: tray_icon_position(self.desktop), 15), "no tray icon")
        # "Start with the desktop" writes the user's autostart entry, and takes it away again.
        click_tray_menu_row(self.desktop, self.open_menu(), "autostart")
        self.assertTrue(wait_until(lambda: os.path.exists(entry), 10), "no autostart entry written")
        with open(entry) as f:
            text = f.read()
        self.assertIn("TryExec=", text)
        self.assertIn("--tray", text)
        click_tray_menu_row(self.desktop, self.open_menu(), "autostart")
        self.assertTrue(wait_until(lambda: not os.path.exists(entry), 10), "the autostart entry stayed")
        a11y = self.a11y(p)
        a11y.press(a11y.find("exit_btn", 15))
        self.assertTrue(wait_until(lambda: not window_visible(self.desktop), 10))
        menu = self.open_menu()
        self.desktop.screenshot("tray_menu_%s_%s.png" % (edge, align))
        click_tray_menu_row(self.desktop, menu, "configuration")
        self.assertTrue(wait_until(lambda: window_visible(self.desktop), 10), "Open did not bring the window")
        click_tray_menu_row(self.desktop, self.open_menu(), "exit")
        self.assertEqual(p.wait(20), 0)

    def test_tray_at_the_bottom_right(self):
        self.run_at("bottom", "right")

    def test_tray_at_the_top_left(self):
        self.run_at("top", "left")


def tearDownModule():
    close_shared_desktop()


if __name__ == "__main__":
    unittest.main()
