# SPDX-License-Identifier: GPL-3.0-or-later
"""A panel that hosts StatusNotifierItems and starts after the program (as at login): the icon
registers with it, the window goes into it, and the menu opens where the host asks, on the
screen."""

import os
import subprocess
import time
import unittest

from velkaro_e2e import (ProgramTestCase, close_shared_desktop, popup_geometry, tray_menu_width, wait_until,
                         window_visible)

HOST = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sni_host.py")


class StatusNotifierHost(ProgramTestCase):
    def start_host(self, record):
        host = subprocess.Popen(["/usr/bin/python3", HOST, record], env=self.sandbox.env, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, text=True)
        self.addCleanup(lambda: (host.terminate(), host.wait(5)))
        self.assertEqual(host.stdout.readline().strip(), "ready")
        return host

    def item_call(self, service, method, *args):
        return subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=" + service, "/StatusNotifierItem",
                               method] + list(args), env=self.sandbox.env, capture_output=True, text=True, timeout=10)

    def test_a_host_started_later_gets_the_item_and_its_point_places_the_menu(self):
        record = os.path.join(self.sandbox.root, "items")
        p = self.start("--tray")
        self.assertTrue(wait_until(lambda: self.a11y(p).app() is not None, 20), "the program did not start")
        self.assertTrue(wait_until(lambda: window_visible(self.desktop), 10), "no way to the window without a tray")
        time.sleep(3)
        self.start_host(record)
        service = wait_until(lambda: os.path.exists(record) and open(record).read().split(), 10)
        self.assertTrue(service, "the item did not register with the late host")
        service = service[0]
        self.assertTrue(wait_until(lambda: not window_visible(self.desktop), 10), "the window did not go to the tray")

        title = self.item_call(service, "org.freedesktop.DBus.Properties.Get", "string:org.kde.StatusNotifierItem",
                               "string:Title")
        self.assertIn("Velkaro", title.stdout, title.stderr)
        icon = self.item_call(service, "org.freedesktop.DBus.Properties.Get", "string:org.kde.StatusNotifierItem",
                              "string:IconPixmap")
        self.assertIn("int32 16", icon.stdout, "no icon pixmaps: " + icon.stdout[:200])

        width, height = self.desktop.screen
        for x, y in ((300, 40), (width - 5, height - 5)):
            self.item_call(service, "org.kde.StatusNotifierItem.ContextMenu", "int32:%d" % x, "int32:%d" % y)
            menu = wait_until(lambda: popup_geometry(self.desktop, tray_menu_width()), 10)
            self.assertIsNotNone(menu, "no menu for the host's context click")
            mx, my, mw, mh = menu
            self.assertTrue(mx >= 0 and my >= 0 and mx + mw <= width and my + mh <= height, menu)
            if (x, y) == (300, 40):
                self.assertEqual((mx, my), (x, y), "the menu did not open at the host's point")
            else:
                self.assertEqual((mx + mw - 1, my + mh - 1), (x, y), "past the corner, the menu ends at the point")
            subprocess.run(["xdotool", "key", "Escape"], env=self.desktop.env)
            self.assertTrue(wait_until(lambda: popup_geometry(self.desktop, tray_menu_width()) is None, 5))

        # A click on the item brings the window.
        self.item_call(service, "org.kde.StatusNotifierItem.Activate", "int32:0", "int32:0")
        self.assertTrue(wait_until(lambda: window_visible(self.desktop), 10), "Activate did not show the window")
        self.assertEqual(p.terminate(), 0, p.errors())


def tearDownModule():
    close_shared_desktop()


if __name__ == "__main__":
    unittest.main()
