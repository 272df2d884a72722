# SPDX-License-Identifier: GPL-3.0-or-later
"""The macro editor of the real program with the real input-hook library: a macro recorded from
keys typed on the X server, read back by velkaro-cli; recordings as a user makes them, with the
real pointer on the editor's own buttons."""

import json
import subprocess
import time
import unittest

from velkaro_e2e import KeyTimes, ProgramTestCase, close_shared_desktop, wait_until

# 23 keys: 46 events, as many steps as a macro holds. Typed GAP_MS apart, xdotool holds each key
# half the gap, so every pause is below 128 ms and each step takes one unit of the mouse's room.
KEYS = "a b c d e f g h i j k l m n o p q r s t u v w".split()
GAP_MS = 200


def extents(a11y, node):
    return node.queryComponent().getExtents(a11y.pyatspi.DESKTOP_COORDS)


def centre(a11y, node):
    e = extents(a11y, node)
    return e.x + e.width // 2, e.y + e.height // 2


def descendants(node, description, depth=0):
    """The nodes below `node` whose layout name is `description`, in tree order."""
    found = []
    if node is None or depth > 20:
        return found
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is None:
            continue
        if child.description == description:
            found.append(child)
        found.extend(descendants(child, description, depth + 1))
    return found


class Macros(ProgramTestCase):
    def xdotool(self, *args):
        subprocess.run(["xdotool"] + [str(a) for a in args], env=self.desktop.env, check=True)

    def test_record_a_macro_by_typing(self):
        p = self.start(simulate="4k")
        a11y = self.open_page(p)
        # A, then B.
        self.record_macro(a11y, ["a", "b"])
        self.desktop.screenshot("macro_editor_recorded.png")

        a11y.press(a11y.find("btn_exit"))
        time.sleep(0.8)
        self.assertEqual(p.terminate(), 0, p.errors())

        self.assert_one_macro_of_a_and_b(p)

    def test_recordings_with_the_real_pointer(self):
        """A full recording with recorded delays shows its last row and keeps the gaps the keys were
        typed with; a second one, stopped by clicking the editor's close button, ends with the last
        key typed."""
        p = self.start(simulate="4k")
        a11y = self.open_page(p)
        a11y.press(a11y.find("ms_2_btn_macro"))
        add = a11y.find("ms_2_macro_add_btn", 10)
        self.assertIsNotNone(add, "the macro editor did not open")
        a11y.press(add)
        a11y.press(a11y.find("ms_2_record_delay_btn"))
        time.sleep(0.5)
        record = a11y.find("ms_2_macro_record_btn")
        steps = a11y.find("ms_2_macro_action_list")
        away = centre(a11y, steps)

        # 1. Keys typed 200 ms apart until the macro is full.
        self.xdotool("mousemove", *centre(a11y, record), "click", "1")
        time.sleep(0.5)
        self.xdotool("mousemove", *away)
        time.sleep(0.5)
        typed = KeyTimes(self.desktop)
        self.addCleanup(typed.close)
        self.xdotool("key", "--delay", GAP_MS, *KEYS)
        notice = a11y.find("ms_2_macro_full_label", 5)
        self.assertTrue(wait_until(lambda: a11y.showing(notice), 10), "no notice that the macro is full")
        self.assertEqual(notice.name, "The macro is full: 46 steps")
        typed.collect()
        rows = wait_until(lambda: (lambda r: r if len(r) == 46 else None)(descendants(steps, "key")), 10)
        self.assertIsNotNone(rows, "the step list does not hold 46 rows")
        view = extents(a11y, steps)
        last = extents(a11y, rows[-1])
        self.desktop.screenshot("macro_editor_full.png")
        self.assertTrue(view.y <= last.y and last.y + last.height <= view.y + view.height,
                        "the last row is not in view: row at %d+%d, list at %d+%d"
                        % (last.y, last.height, view.y, view.height))

        # 2. A new recording, ended by a real click on the close button.
        a11y.press(add)
        time.sleep(0.5)
        self.xdotool("mousemove", *centre(a11y, record), "click", "1")
        time.sleep(0.5)
        self.xdotool("mousemove", *away)
        time.sleep(0.5)
        self.xdotool("key", "--delay", "150", "x", "y")
        time.sleep(0.5)
        self.xdotool("mousemove", *centre(a11y, a11y.find("btn_exit")))
        time.sleep(0.3)
        self.xdotool("click", "1")
        self.assertTrue(wait_until(lambda: a11y.find("ms_2_macro_add_btn", 0.5) is None, 10),
                        "the editor did not close")
        self.assertEqual(p.terminate(), 0, p.errors())

        macros = json.loads(p.cli("macros", "--json").stdout)
        self.assertEqual(len(macros), 2, macros)
        full = macros[0]["steps"]
        self.assertEqual(len(full), 46)
        self.assertEqual([(s["key"], s["action"]) for s in full[:2]], [(0x04, "down"), (0x04, "up")])
        # The pauses are the gaps between the events, however busy the editor was meanwhile: from
        # the event of a row to the same event of the next key, the two rows' delays add up to the
        # gap the keys were typed with. That gap is xdotool's 200 ms as the X server saw it: a
        # loaded machine makes xdotool late, never the recording.
        delays = [s["delay"] for s in full]
        self.assertEqual(len(typed.events), 46, typed.events)
        for row in (1, 40):
            gap = delays[row - 1] + delays[row]
            seen = typed.events[row + 1][1] - typed.events[row - 1][1]
            self.assertLessEqual(abs(gap - seen), 15, "row %d: %d ms, typed %d ms apart (%d ms asked): %s"
                                 % (row, gap, seen, GAP_MS, delays))
        closed = [(s["key"], s["action"]) for s in macros[1]["steps"]]
        self.assertEqual(closed, [(0x1B, "down"), (0x1B, "up"), (0x1C, "down"), (0x1C, "up")],
                         "the click on the close button was recorded: %s" % closed)


def tearDownModule():
    close_shared_desktop()


if __name__ == "__main__":
    unittest.main()
