# SPDX-License-Identifier: GPL-3.0-or-later
"""A start that fails (here: a main layout that cannot be built) is told to the desktop user, who
sees no terminal: as a desktop notification where a notification service runs, else in a message
box; the program then exits with its own code, 2."""

import os
import subprocess
import time
import unittest

from velkaro_e2e import BIN, ProgramTestCase, close_shared_desktop, wait_until

RES = os.path.join(os.path.dirname(BIN), "res") if BIN else ""


class StartFailure(ProgramTestCase):
    def broken_resources(self):
        """A copy of the resources whose main layout is no layout."""
        folder = os.path.join(self.sandbox.root, "res")
        subprocess.run(["cp", "-rL", RES, folder], check=True)
        with open(os.path.join(folder, "main.xml"), "w") as f:
            f.write("<Window><Nothing that builds")
        return folder

    def test_told_as_a_notification_where_a_service_runs(self):
        log = os.path.join(self.sandbox.root, "notifications.log")
        service = subprocess.Popen(["/usr/bin/python3", "-m", "dbusmock", "--session", "-t", "notification_daemon",
                                    "-l", log], env=self.sandbox.env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (service.terminate(), service.wait(5)))
        self.assertTrue(wait_until(lambda: subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.Notifications",
             "/org/freedesktop/Notifications", "org.freedesktop.Notifications.GetServerInformation"],
            env=self.sandbox.env, capture_output=True).returncode == 0, 10), "no stand-in notification service")
        p = self.start(extra_env={"VELKARO_RES_DIR": self.broken_resources()})
        self.assertEqual(p.wait(20), 2, p.errors())
        self.assertIn("could not be built", p.errors())
        with open(log) as f:
            said = f.read()
        self.assertIn("Notify", said)
        self.assertIn("could not start", said)

    def test_told_in_a_message_box_without_one(self):
        p = self.start(extra_env={"VELKARO_RES_DIR": self.broken_resources()})
        # The box waits for the user; only then does the program end.
        shown = wait_until(lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Velkaro$"],
                                                  env=self.desktop.env, capture_output=True,
                                                  text=True).stdout.split(), 15)
        self.assertTrue(shown, "no message box")
        time.sleep(0.5)
        self.assertTrue(p.alive(), "the program ended before the user read why")
        self.desktop.screenshot("start_failure_box.png")
        subprocess.run(["xdotool", "key", "--window", shown[0], "Return"], env=self.desktop.env)
        subprocess.run(["xdotool", "key", "Return"], env=self.desktop.env)
        self.assertEqual(p.wait(20), 2, p.errors())


def tearDownModule():
    close_shared_desktop()


if __name__ == "__main__":
    unittest.main()
