# SPDX-License-Identifier: GPL-3.0-or-later
"""The program in a Wayland session (Weston's headless backend), where it runs on XWayland: it
starts, a function chosen in a key menu reaches the simulated mouse, and a macro recorded from
keys typed there holds them."""

import json
import shutil
import time
import unittest

from velkaro_e2e import ProgramTestCase, close_shared_desktop, popup_geometry


def weston_missing():
    for program in ("weston", "Xwayland"):
        if shutil.which(program) is None:
            return program + " is not installed (scripts/install-deps.sh installs weston and xwayland)"
    return None


@unittest.skipIf(weston_missing(), weston_missing())
class InAWaylandSession(ProgramTestCase):
    server = "weston"

    def setUp(self):
        try:
            super().setUp()
        except RuntimeError as e:
            # Only where Weston itself cannot start here (no headless backend, no XWayland).
            self.skipTest(str(e))

    def test_starts_sends_a_key_change_and_records_a_macro(self):
        p = self.start(simulate="4k")
        a11y = self.open_page(p)
        self.assertEqual(p.env.get("WAYLAND_DISPLAY"), self.desktop.env["WAYLAND_DISPLAY"])

        # Button 4 becomes "DPI cycle", chosen in its key menu. The pointer is not moved: warping it
        # where the compositor has no seat (a headless one) ends XWayland.
        mark = len(p.log_lines())
        button = a11y.find("ms_2_btn_key_4")
        menu = a11y.open_popup(lambda: a11y.press(button))
        self.assertIsNotNone(menu, "the key menu did not open")
        self.assertIsNotNone(popup_geometry(self.desktop, 200), "the key menu is not on the screen")
        a11y.press_menu_item(menu, "ms_2_dpi_cycle")
        self.assertTrue(p.wait_for_command("08", mark), "the buttons command did not reach the mouse")

        # A macro typed on the session's keyboard, through the input hook.
        self.record_macro(a11y, ["a", "b"])
        a11y.press(a11y.find("btn_exit"))
        time.sleep(0.8)
        self.assertEqual(p.terminate(), 0, p.errors())

        shown = json.loads(p.cli("show", "--json").stdout)
        buttons = {b["button"]: b for b in shown["buttons"]}
        self.assertEqual(buttons[4]["function"], 6, buttons[4])
        self.assert_one_macro_of_a_and_b(p)


def tearDownModule():
    close_shared_desktop()


if __name__ == "__main__":
    unittest.main()
