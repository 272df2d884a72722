# SPDX-License-Identifier: GPL-3.0-or-later
"""Where the program's window and key menus land on a screen of one size and scale: shared by the
test files of each screen (one X server size per test process)."""

import os
import subprocess

from velkaro_e2e import (ProgramTestCase, click_tray_menu_row, main_window_geometry, open_tray_menu, popup_geometry,
                         tray_icon_position, wait_until, window_visible)

KEY_MENU_WIDTH = 200
TITLE_STRIP = 40  # the title strip with the minimise and close buttons, at scale 1


def xdotool(desktop, *args):
    return subprocess.run(["xdotool"] + [str(a) for a in args], env=desktop.env, capture_output=True, text=True)


class KeyMenusOnScreen(ProgramTestCase):
    scale = 1

    def inside(self, rect):
        x, y, w, h = rect
        width, height = self.desktop.screen
        return x >= 0 and y >= 0 and x + w <= width and y + h <= height

    def test_window_title_strip_and_every_key_menu_near_each_edge_lie_on_the_screen(self):
        env = {"QT_SCALE_FACTOR": str(self.scale)} if self.scale != 1 else None
        p = self.start(simulate="4k", extra_env=env)
        a11y = self.open_page(p)
        width, height = self.desktop.screen
        geometry = wait_until(lambda: main_window_geometry(self.desktop), 10)
        self.assertIsNotNone(geometry)
        x, y, w, h = geometry
        self.assertTrue(x >= 0 and y >= 0 and y + TITLE_STRIP * self.scale <= height,
                        "the title strip is off the screen: %r on %r" % (geometry, self.desktop.screen))
        # A window larger than the screen takes the screen, and its layout scrolls inside it.
        self.assertTrue(self.inside(geometry), "the window does not fit the screen: %r on %r"
                        % (geometry, self.desktop.screen))
        self.desktop.screenshot("screens_%dx%d_x%d_window.png" % (width, height, self.scale))
        window = subprocess.run(["xdotool", "search", "--name", "^Velkaro$"], env=self.desktop.env,
                                capture_output=True, text=True).stdout.split()[0]
        buttons = [a11y.find("ms_2_btn_key_%d" % n) for n in range(1, 13)]
        self.assertTrue(all(b is not None for b in buttons))
        # Against the top left and against the bottom right: every edge of the screen is near.
        for corner in ((0, 0), (width - w, height - h)):
            xdotool(self.desktop, "windowmove", window, *corner)
            self.assertTrue(wait_until(lambda: main_window_geometry(self.desktop)[:2] == corner, 10),
                            "the window did not move to %r" % (corner,))
            for n, button in enumerate(buttons, 1):
                a11y.press(button)
                menu = wait_until(lambda: popup_geometry(self.desktop, KEY_MENU_WIDTH * self.scale), 10)
                self.assertIsNotNone(menu, "the menu of key %d did not open" % n)
                if not self.inside(menu):
                    self.desktop.screenshot("screens_%dx%d_x%d_key_%d.png" % (width, height, self.scale, n))
                self.assertTrue(self.inside(menu), "key %d, window at %r: menu at %r on a %dx%d screen"
                                % (n, corner, menu, width, height))
                xdotool(self.desktop, "key", "Escape")
                self.assertTrue(wait_until(lambda: popup_geometry(self.desktop, KEY_MENU_WIDTH * self.scale) is None,
                                           5), "the menu of key %d did not close" % n)
        self.assertEqual(p.terminate(), 0, p.errors())

    def test_tray_menu_at_the_bottom_right_and_at_the_top_left(self):
        env = {"QT_SCALE_FACTOR": str(self.scale)} if self.scale != 1 else None
        self.desktop.start_tray("bottom", "right")
        p = self.start(simulate="none", extra_env=env)
        width, height = self.desktop.screen
        for edge, align in (("bottom", "right"), ("top", "left")):
            if (edge, align) != ("bottom", "right"):
                # The panel moves: the tray goes and comes back at the other corner.
                self.desktop.stop_tray()
                self.assertTrue(wait_until(lambda: window_visible(self.desktop), 10), "lost with the tray")
                self.desktop.start_tray(edge, align)
            icon = wait_until(lambda: tray_icon_position(self.desktop), 15)
            self.assertTrue(icon, "no tray icon at the %s %s" % (edge, align))
            a11y = self.a11y(p)
            a11y.press(a11y.find("exit_btn", 15))
            self.assertTrue(wait_until(lambda: not window_visible(self.desktop), 10))
            menu = open_tray_menu(self.desktop, icon, self.scale)
            self.assertIsNotNone(menu, "the tray menu did not open")
            x, y, w, h = menu
            self.assertTrue(x >= 0 and y >= 0 and x + w <= width and y + h <= height,
                            "tray at the %s %s: menu at %r on %dx%d" % (edge, align, menu, width, height))
            self.desktop.screenshot("screens_%dx%d_x%d_tray_%s_%s.png" % (width, height, self.scale, edge, align))
            click_tray_menu_row(self.desktop, menu, "configuration", self.scale)
            self.assertTrue(wait_until(lambda: window_visible(self.desktop), 10), "Open did not bring the window")
        # Quit, with the window in the tray again (shown, it may cover the panel of a small screen).
        a11y.press(a11y.find("exit_btn", 15))
        self.assertTrue(wait_until(lambda: not window_visible(self.desktop), 10))
        menu = open_tray_menu(self.desktop, tray_icon_position(self.desktop), self.scale)
        self.assertIsNotNone(menu, "the tray menu did not open again")
        click_tray_menu_row(self.desktop, menu, "exit", self.scale)
        self.assertEqual(p.wait(20), 0, p.errors())
