# SPDX-License-Identifier: GPL-3.0-or-later
"""The data folder in a hostile environment, with the real program: its lock keeps command-line
imports from other sessions out, a guessable name in /tmp planted by another user does not stop
it, and every failure to save or to use a file is told to the user with the file and the cause."""

import os
import shutil
import signal
import subprocess
import unittest

from velkaro_e2e import CLI, ProgramTestCase, close_shared_desktop, wait_until


class DataFolderSafety(ProgramTestCase):
    def message(self, a11y):
        """The text of the message box once it shows."""
        label = a11y.find("warning", 15)
        self.assertIsNotNone(label, "no message box")
        return wait_until(lambda: label.name, 5) or ""

    def cli(self, program, *args, **env_changes):
        env = dict(program.env)
        for name, value in env_changes.items():
            if value is None:
                env.pop(name, None)
            else:
                env[name] = value
        return subprocess.run([CLI] + list(args), env=env, capture_output=True, text=True, timeout=30)

    def test_the_running_program_keeps_imports_from_any_session_out(self):
        p = self.start()
        self.open_page(p)
        exported = os.path.join(self.sandbox.root, "p.pro")
        self.assertEqual(p.cli("export", "Profile 1", exported).returncode, 0)
        pro = os.path.join(p.data, "ms_2", "pro.data")
        with open(pro, "rb") as f:
            before = f.read()
        other = os.path.join(self.sandbox.root, "other-run")
        os.makedirs(other, mode=0o700)
        # cron or ssh (no runtime folder, no session bus to reach the program through), su
        # (another runtime folder): the data folder's lock refuses them.
        for runtime in (None, other):
            r = self.cli(p, "import", exported, XDG_RUNTIME_DIR=runtime, DBUS_SESSION_BUS_ADDRESS=None)
            self.assertEqual(r.returncode, 1, "XDG_RUNTIME_DIR=%s: %s" % (runtime, r.stdout))
            self.assertIn("is running", r.stderr)
        with open(pro, "rb") as f:
            self.assertEqual(f.read(), before, "the program's data changed")
        self.assertEqual(p.terminate(signal.SIGTERM), 0, p.errors())
        self.assertEqual(
            self.cli(p, "import", exported, XDG_RUNTIME_DIR=None, DBUS_SESSION_BUS_ADDRESS=None).returncode, 0)

    def test_starts_when_another_user_owns_the_old_runtime_name_in_tmp(self):
        if os.getuid() != 0:
            self.skipTest("planting a folder of another user needs root")
        planted = "/tmp/velkaro-%d" % os.getuid()
        made = not os.path.lexists(planted)
        if made:
            os.mkdir(planted, 0o755)
            os.chown(planted, 65534, 65534)
        try:
            p = self.start(extra_env={"XDG_RUNTIME_DIR": None})
            self.open_page(p)
            self.assertTrue(p.alive(), p.errors())
            # The hand-over works through the private folder in the home.
            second = self.start(extra_env={"XDG_RUNTIME_DIR": None})
            self.assertEqual(second.wait(20), 1)
            self.assertTrue(os.path.isdir(os.path.join(self.sandbox.root, ".cache/velkaro/run")))
        finally:
            if made:
                os.rmdir(planted)

    def test_a_failed_save_is_told_with_the_file_and_its_cause_and_tried_again(self):
        p = self.start()
        a11y = self.open_page(p)
        store = os.path.join(p.data, "ms_2")
        moved = store + ".kept"
        os.rename(store, moved)
        with open(store, "w") as f:  # a file where the folder goes: no save can succeed, even as root
            f.write("x")
        a11y.press(a11y.find("ms_2_profile_rename_btn"))
        edit = a11y.find("edit_name", 10)
        self.assertIsNotNone(edit, "the profile-name dialog did not open")
        edit.queryEditableText().setTextContents("Evening")
        a11y.press(a11y.find("btn_ok"))
        text = self.message(a11y)
        self.assertIn("could not be saved", text)
        self.assertIn(store, text)
        self.assertIn("cannot be made a folder", text)
        self.desktop.screenshot("data_safety_save_failed.png")
        a11y.press(a11y.find("btn_ok"))
        # The change stayed in memory: once the folder is back, the save at the end writes it.
        os.remove(store)
        os.rename(moved, store)
        self.assertEqual(p.terminate(signal.SIGTERM), 0, p.errors())
        self.assertIn("* Evening", p.cli("list").stdout.splitlines())

    def test_a_damaged_settings_file_set_aside_is_told_once(self):
        data = os.path.join(self.sandbox.root, "data")
        os.makedirs(os.path.join(data, "ms_2"))
        with open(os.path.join(data, "ms_2", "pro.data"), "wb") as f:
            f.write(b"damaged")
        p = self.start(data=data)
        a11y = self.a11y(p)
        text = self.message(a11y)
        self.assertIn("damaged", text)
        self.assertIn(os.path.join(data, "ms_2", "pro.data.damaged"), text)
        a11y.press(a11y.find("btn_ok"))
        with open(os.path.join(data, "ms_2", "pro.data.damaged"), "rb") as f:
            self.assertEqual(f.read(), b"damaged")
        self.assertTrue(p.alive())

    def test_a_data_folder_others_may_write_stops_the_start_with_its_cause(self):
        data = os.path.join(self.sandbox.root, "open-data")
        os.makedirs(data)
        os.chmod(data, 0o777)
        p = self.start(data=data)
        # No notification service here: the start failure's message box says it.
        a11y = self.a11y(p)

        def saying(node, depth=0):
            if node is None or depth > 40:
                return None
            try:
                if "other users may write into it" in (node.name or ""):
                    return node.name
                for i in range(node.childCount):
                    found = saying(node.getChildAtIndex(i), depth + 1)
                    if found:
                        return found
            except Exception:
                return None
            return None

        text = wait_until(lambda: saying(a11y.app()), 15)
        self.assertTrue(text, "no message box with the cause")
        self.assertIn(data, text)
        self.assertTrue(p.alive(), "the program ended before the user read why")
        shown = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Velkaro$"], env=self.desktop.env,
                               capture_output=True, text=True).stdout.split()
        for window in shown:
            subprocess.run(["xdotool", "key", "--window", window, "Return"], env=self.desktop.env)
        subprocess.run(["xdotool", "key", "Return"], env=self.desktop.env)
        self.assertEqual(p.wait(20), 2, p.errors())
        self.assertIn("other users may write into it", p.errors())
        self.assertFalse(os.path.exists(os.path.join(data, "ms_2")), "nothing was written there")


def tearDownModule():
    close_shared_desktop()


if __name__ == "__main__":
    unittest.main()
