# SPDX-License-Identifier: GPL-3.0-or-later
"""The macro editor of the real program with the real input-hook library: a macro recorded from
keys typed on the X server, read back by velkaro-cli."""

import json
import time
import unittest

from velkaro_e2e import ProgramTestCase, close_shared_desktop


class Macros(ProgramTestCase):
    def test_record_a_macro_by_typing(self):
        p = self.start(simulate="4k")
        a11y = self.open_page(p)
        # A, then B.
        self.record_macro(a11y, ["a", "b"])
        self.desktop.screenshot("macro_editor_recorded.png")

        a11y.press(a11y.find("btn_exit"))
        time.sleep(0.8)
        self.assertEqual(p.terminate(), 0, p.errors())

        r = p.cli("macros", "--json")
        self.assertEqual(r.returncode, 0, r.stderr)
        macros = json.loads(r.stdout)
        self.assertEqual(len(macros), 1, r.stdout)
        keys = [(s["key"], s["action"]) for s in macros[0]["steps"]]
        self.assertEqual(keys[:4], [(0x04, "down"), (0x04, "up"), (0x05, "down"), (0x05, "up")], r.stdout)


def tearDownModule():
    close_shared_desktop()


if __name__ == "__main__":
    unittest.main()
