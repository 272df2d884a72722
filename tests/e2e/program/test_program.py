# SPDX-License-Identifier: GPL-3.0-or-later
"""The program as a user meets it: start in the tray, one copy at a time, the window buttons, the
tray menu, the device tabs following the mouse, and an end that keeps what the user changed."""

import os
import shutil
import signal
import subprocess
import time
import unittest

from velkaro_e2e import (BIN, ProgramTestCase, click_tray_menu_row, close_shared_desktop, open_tray_menu,
                         tray_icon_position, wait_until, window_visible)


def xdotool(desktop, *args):
    return subprocess.run(["xdotool"] + [str(a) for a in args], env=desktop.env, capture_output=True, text=True)


def velkaro_windows(desktop):
    """The program's main windows (titled "Velkaro"; Qt's helper windows are named in lower case)."""
    r = subprocess.run(["xwininfo", "-root", "-tree"], env=desktop.env, capture_output=True, text=True)
    return [line.split()[0] for line in r.stdout.splitlines() if '"Velkaro": (' in line]


class WithTray(ProgramTestCase):
    tray = True

    def test_start_with_an_argument_stays_in_the_tray(self):
        p = self.start("--tray")
        self.assertTrue(wait_until(lambda: tray_icon_position(self.desktop), 15), "no tray icon")
        time.sleep(0.5)
        self.assertFalse(window_visible(self.desktop))
        self.assertTrue(p.alive())
        self.desktop.screenshot("program_started_in_tray.png")
        # Left click on the icon brings the window up.
        x, y = tray_icon_position(self.desktop)
        xdotool(self.desktop, "mousemove", x, y, "click", 1)
        self.assertTrue(wait_until(lambda: window_visible(self.desktop), 10))

    def test_second_launch_brings_the_first_window_up_and_exits_with_one(self):
        first = self.start("--tray")
        self.assertTrue(wait_until(lambda: tray_icon_position(self.desktop), 15))
        self.assertFalse(window_visible(self.desktop))
        second = self.start()
        self.assertEqual(second.wait(20), 1)
        self.assertTrue(wait_until(lambda: window_visible(self.desktop), 10), "first window not shown")
        self.assertTrue(first.alive())
        self.assertEqual(len(velkaro_windows(self.desktop)), 1, "the second copy made a window")
        self.desktop.screenshot("program_second_launch.png")

    def test_exit_button_hides_and_keeps_the_program_and_its_tray_icon(self):
        p = self.start()
        self.assertTrue(wait_until(lambda: window_visible(self.desktop), 15))
        a11y = self.a11y()
        button = a11y.find("exit_btn")
        self.assertIsNotNone(button)
        a11y.press(button)
        self.assertTrue(wait_until(lambda: not window_visible(self.desktop), 10))
        time.sleep(0.5)
        self.assertTrue(p.alive())
        self.assertIsNotNone(tray_icon_position(self.desktop))
        self.desktop.screenshot("program_after_exit_button.png")

    def test_tray_menu_exit_ends_the_program_with_zero(self):
        p = self.start()
        self.assertTrue(wait_until(lambda: tray_icon_position(self.desktop), 15))
        menu = open_tray_menu(self.desktop, tray_icon_position(self.desktop))
        self.assertIsNotNone(menu, "the tray menu did not open")
        self.desktop.screenshot("program_tray_menu.png")
        click_tray_menu_row(self.desktop, menu, "exit")
        self.assertEqual(p.wait(20), 0)

    def test_device_tab_follows_the_simulated_receiver(self):
        p = self.start(simulate="4k")
        a11y = self.a11y()
        page = a11y.find("ms_2_page")
        self.assertIsNotNone(page)
        self.assertTrue(wait_until(lambda: a11y.showing(page), 15), "the mouse's tab is not shown")
        self.desktop.screenshot("program_mouse_online.png")
        p.send("unplug 4k")
        idle = a11y.find("page_no_device")
        # Unplugged, the receiver's removal takes the link down at once; silence would within 6 s.
        self.assertTrue(wait_until(lambda: a11y.showing(idle), 8), "the tab of no device is not shown")
        self.desktop.screenshot("program_mouse_unplugged.png")
        p.send("plug 4k")
        self.assertTrue(wait_until(lambda: a11y.showing(page), 15), "the mouse came back without its tab")


class TeardownSaves(ProgramTestCase):
    tray = True

    def change_brightness_without_a_mouse(self, p, value):
        a11y = self.a11y()
        # The page is behind the no-mouse tab; its lighting section opens all the same.
        self.assertIsNotNone(a11y.open_section("ms_2_check_light", 15))
        slider = a11y.find("ms_2_slider_brightness", 15)
        self.assertIsNotNone(slider)
        a11y.set_value(slider, value)
        time.sleep(0.5)

    def brightness_saved(self, p):
        r = p.cli("show", "--json")
        self.assertEqual(r.returncode, 0, r.stderr)
        import json
        return json.loads(r.stdout)["lighting"]["brightness"]

    def test_sigterm_saves_a_change_no_mouse_took(self):
        p = self.start(simulate="none")
        self.change_brightness_without_a_mouse(p, 3)
        self.assertEqual(p.terminate(signal.SIGTERM), 0, p.errors())
        self.assertEqual(self.brightness_saved(p), 3)

    def test_sigint_saves_a_change_no_mouse_took(self):
        p = self.start(simulate="none")
        self.change_brightness_without_a_mouse(p, 5)
        self.assertEqual(p.terminate(signal.SIGINT), 0, p.errors())
        self.assertEqual(self.brightness_saved(p), 5)

    def test_tray_exit_saves_a_change_no_mouse_took(self):
        p = self.start(simulate="none")
        self.assertTrue(wait_until(lambda: tray_icon_position(self.desktop), 15))
        self.change_brightness_without_a_mouse(p, 4)
        menu = open_tray_menu(self.desktop, tray_icon_position(self.desktop))
        self.assertIsNotNone(menu, "the tray menu did not open")
        click_tray_menu_row(self.desktop, menu, "exit")
        self.assertEqual(p.wait(20), 0)
        self.assertEqual(self.brightness_saved(p), 4)


class WithoutTrayOrHookLibrary(ProgramTestCase):
    tray = False

    def setUp(self):
        super().setUp()
        # A copy of the program alone in a folder: no input-hook library beside it.
        self.alone = os.path.join(self.sandbox.root, "alone")
        os.makedirs(self.alone)
        shutil.copy2(BIN, os.path.join(self.alone, "velkaro"))

    def test_starts_minimised_stays_reachable_and_ends_normally(self):
        res = os.path.join(os.path.dirname(BIN), "res")
        import velkaro_e2e
        saved = velkaro_e2e.BIN
        velkaro_e2e.BIN = os.path.join(self.alone, "velkaro")
        try:
            p = self.start("--tray", extra_env={"VELKARO_RES_DIR": res})
            # The first copy holds the lock once it is up; only then is the next one a second copy.
            self.assertTrue(wait_until(lambda: self.a11y(p).app() is not None, 20), "the first copy did not start")
            second = self.start(extra_env={"VELKARO_RES_DIR": res})
        finally:
            velkaro_e2e.BIN = saved
        self.assertEqual(second.wait(20), 1)
        self.assertTrue(wait_until(lambda: window_visible(self.desktop), 10), "no way back to the window")
        a11y = self.a11y()
        button = a11y.find("exit_btn")
        a11y.press(button)
        time.sleep(0.5)
        self.assertTrue(p.alive(), "the close button must not end the program")
        self.assertEqual(len(velkaro_windows(self.desktop)), 1, "the window went although no tray holds it")
        self.desktop.screenshot("program_without_tray.png")
        self.assertEqual(p.terminate(signal.SIGTERM), 0, p.errors())


def tearDownModule():
    close_shared_desktop()


if __name__ == "__main__":
    unittest.main()
