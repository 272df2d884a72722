# SPDX-License-Identifier: GPL-3.0-or-later
"""A receiver that is plugged in but refused to the user (its hidraw node exists, the udev rule is
not installed): the tab of no device says so and names the command that mends it, and
velkaro-cli status says the same, instead of "Connect your Velkaro"."""

import unittest

from velkaro_e2e import ProgramTestCase, close_shared_desktop, wait_until


class RefusedReceiver(ProgramTestCase):
    def test_the_page_and_the_cli_name_the_cause_and_the_command(self):
        p = self.start(simulate="4k,denied")
        a11y = self.a11y(p)
        hint = a11y.find("access_hint", 15)
        self.assertIsNotNone(hint, "no hint on the tab of no device")
        self.assertTrue(wait_until(lambda: a11y.showing(hint), 10), "the hint is not shown")
        for part in ("/dev/hidraw", "permission denied", "udev rule", "sudo ", "udevadm"):
            self.assertIn(part, hint.name)
        self.assertFalse(a11y.showing(a11y.find("connect_hint")), "it is connected: no 'Connect your Velkaro'")
        self.desktop.screenshot("access_refused_receiver.png")

        r = p.cli("status")
        self.assertNotEqual(r.returncode, 0)
        self.assertIn("permission denied", r.stderr)
        self.assertIn("/dev/hidraw", r.stderr)
        self.assertIn("udevadm", r.stderr)

        # The rule installed and the receiver plugged in again: the page of the mouse.
        p.send("deny off")
        p.send("unplug 4k")
        p.send("plug 4k")
        page = a11y.find("ms_2_page", 15)
        self.assertTrue(wait_until(lambda: a11y.showing(page), 15), "the mouse's page did not come")
        self.assertFalse(a11y.showing(hint))
        self.assertEqual(p.terminate(), 0, p.errors())


def tearDownModule():
    close_shared_desktop()


if __name__ == "__main__":
    unittest.main()
