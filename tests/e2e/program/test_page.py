# SPDX-License-Identifier: GPL-3.0-or-later
"""The configuration page of the real program, driven through AT-SPI by control name: what a user
changes reaches the simulated mouse, and is what velkaro-cli reads back after the program ends."""

import json
import signal
import time
import unittest

from velkaro_e2e import ProgramTestCase, close_shared_desktop, wait_until

SECTIONS = ["ms_2_check_dpi", "ms_2_check_light", "ms_2_check_prate", "ms_2_check_power",
            "ms_2_check_mouse_attribute"]


class Page(ProgramTestCase):
    tray = True

    def press(self, a11y, name, timeout=10):
        node = a11y.find(name, timeout)
        self.assertIsNotNone(node, name)
        a11y.press(node)
        time.sleep(0.3)
        return node

    def open_section(self, a11y, check_box):
        self.assertIsNotNone(a11y.open_section(check_box), check_box)

    def frames(self, program, profile):
        r = program.cli("frames", "--link", "4k", "--profile", profile)
        self.assertEqual(r.returncode, 0, r.stderr)
        return [line.strip() for line in r.stdout.splitlines() if line.strip()]

    def test_changes_reach_the_mouse_and_are_read_back(self):
        p = self.start(simulate="4k")
        a11y = self.open_page(p)

        self.open_section(a11y, "ms_2_check_prate")
        mark = len(p.log_lines())
        self.press(a11y, "ms_2_btn_prate_3")
        self.assertTrue(p.wait_for_command("06", mark), "no polling-rate command")

        self.open_section(a11y, "ms_2_check_light")
        slider = a11y.find("ms_2_slider_brightness")
        self.assertIsNotNone(slider)
        mark = len(p.log_lines())
        a11y.set_value(slider, 3)
        # Brightness is applied after two seconds of quiet.
        self.assertTrue(p.wait_for_command("05", mark), "no lighting command")

        self.press(a11y, "ms_2_btn_dpi_color_2")
        swatch = a11y.find("mouse_dpi_color_13", 10)
        self.assertIsNotNone(swatch, "the colour dialog did not open")
        self.desktop.screenshot("page_colour_dialog.png")
        a11y.press(swatch)
        time.sleep(0.3)
        mark = len(p.log_lines())
        self.press(a11y, "confirm_btn")
        self.assertTrue(p.wait_for_command("04", mark), "no DPI command after the colour")

        self.press(a11y, "ms_2_profile_add_btn")
        edit = a11y.find("edit_name", 10)
        self.assertIsNotNone(edit, "the profile-name dialog did not open")
        edit.queryEditableText().setTextContents("Evening")
        time.sleep(0.3)
        self.desktop.screenshot("page_profile_name_dialog.png")
        mark = len(p.log_lines())
        self.press(a11y, "btn_ok")
        # Selecting the new profile sends all of it, its buttons last.
        self.assertTrue(p.wait_for_command("08", mark), "the new profile was not sent")
        self.desktop.screenshot("page_new_profile.png")

        self.assertEqual(p.terminate(signal.SIGTERM), 0, p.errors())

        shown = json.loads(p.cli("show", "Profile 1", "--json").stdout)
        self.assertEqual(shown["pollingRate"]["index"], 2)
        self.assertEqual(shown["lighting"]["brightness"], 3)
        self.assertEqual(shown["dpi"]["stages"][1]["colour"], "#1eb40a")
        listing = p.cli("list").stdout.splitlines()
        self.assertIn("* Evening", listing)

        log = p.log_lines()
        first = self.frames(p, "Profile 1")
        # The last polling-rate, lighting and DPI frames Profile 1 was given are its own frames now.
        for code in ("06", "05", "04"):
            frame = next(f for f in first if f.split()[3] == code)
            self.assertIn(frame, log, "no frame of command %s as the profile holds it" % code)
        # Selecting the new profile sent the whole of it, in order, at the end.
        evening = self.frames(p, "Evening")
        self.assertEqual(log[-len(evening):], evening)

    def test_each_section_open(self):
        p = self.start(simulate="4k")
        a11y = self.open_page(p)
        for section in SECTIONS:
            self.open_section(a11y, section)
            time.sleep(0.4)
            self.desktop.screenshot("page_%s.png" % section.replace("ms_2_check_", "section_"))
        self.assertTrue(p.alive())


def tearDownModule():
    close_shared_desktop()


if __name__ == "__main__":
    unittest.main()
