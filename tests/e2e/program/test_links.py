# SPDX-License-Identifier: GPL-3.0-or-later
"""The mouse on its cable and over Bluetooth LE, in the real program with the simulated mouse:
the link's indicator, its battery display and panel rules, and a change reaching the mouse."""

import time
import unittest

from velkaro_e2e import ProgramTestCase, close_shared_desktop, wait_until


class Links(ProgramTestCase):
    def showing(self, a11y, name):
        node = a11y.find(name, 5)
        return node is not None and a11y.showing(node)

    def frame_of(self, program, link, code):
        r = program.cli("frames", "--link", link)
        self.assertEqual(r.returncode, 0, r.stderr)
        lines = [line.strip() for line in r.stdout.splitlines() if line.strip()]
        # The wired frame starts with the report id, length and a zero before the command code.
        position = 3 if link == "wired" else 0
        return next(line for line in lines if line.split()[position] == code)

    def test_cable_plugged_while_the_receiver_is_online(self):
        p = self.start(simulate="wired,2g4")
        a11y = self.open_page(p)
        self.assertTrue(wait_until(lambda: self.showing(a11y, "ms_2_wired"), 10), "no cable indicator")
        label = a11y.find("ms_2_label_power")
        charging = wait_until(lambda: label.name if "harg" in (label.name or "") else None, 10)
        self.assertIsNotNone(charging, "the battery label does not say charging: %r" % label.name)
        ring = a11y.find("ms_2_progress_power")
        box = ring.queryComponent().getExtents(a11y.pyatspi.DESKTOP_COORDS)
        first = self.desktop.capture(box.x, box.y, box.width, box.height)
        self.assertTrue(wait_until(lambda: self.desktop.capture(box.x, box.y, box.width, box.height) != first, 5),
                        "the charging ring stands still")
        self.desktop.screenshot("links_wired.png")

        node = a11y.find("ms_2_check_light")
        a11y.press(node)
        time.sleep(0.3)
        slider = a11y.find("ms_2_slider_brightness")
        mark = len(p.log_lines())
        a11y.set_value(slider, 2)
        # Two seconds of quiet, then the apply.
        self.assertTrue(p.wait_for_command("05", mark), "no lighting command over the cable")
        self.assertEqual(p.terminate(), 0, p.errors())
        lighting = self.frame_of(p, "wired", "05")
        self.assertIn(lighting, p.log_lines(), "the lighting command did not reach the cable")

    def test_bluetooth_le_mouse(self):
        p = self.start(simulate="ble")
        a11y = self.open_page(p)
        self.assertTrue(wait_until(lambda: self.showing(a11y, "ms_2_BLE"), 10), "no Bluetooth indicator")
        label = a11y.find("ms_2_label_power")
        self.assertTrue(wait_until(lambda: label.name == "100%", 10), "battery shows %r" % label.name)
        for hidden in ("ms_2_check_prate", "ms_2_ver_prate", "ms_2_check_key_debounce", "ms_2_hor_key_debounce"):
            self.assertFalse(self.showing(a11y, hidden), hidden + " is shown over Bluetooth LE")
        self.desktop.screenshot("links_ble.png")
        time.sleep(2.5)  # the notifications are subscribed two seconds after the link came up
        mark = len(p.log_lines())
        a11y.press(a11y.find("ms_2_option_dpi_step_3"))
        self.assertTrue(p.wait_for_command("04", mark, position=0), "no DPI command over Bluetooth LE")
        self.assertEqual(p.terminate(), 0, p.errors())
        dpi = self.frame_of(p, "ble", "04")
        self.assertIn(dpi, p.log_lines(), "the DPI command did not reach the mouse over Bluetooth LE")
        polling = [line for line in p.log_lines() if line.split()[0] == "06"]
        self.assertEqual(polling, [], "a polling-rate command went over Bluetooth LE")


def tearDownModule():
    close_shared_desktop()


if __name__ == "__main__":
    unittest.main()
