# SPDX-License-Identifier: GPL-3.0-or-later
"""Buttons of the real program: a keyboard shortcut captured from the X server's keyboard through
the real hook library, and a recorded macro, given to buttons 4 and 5 through the key menu."""

import json
import os
import subprocess
import time
import unittest
import xml.etree.ElementTree as ElementTree

from velkaro_e2e import ProgramTestCase, close_shared_desktop, popup_position, wait_until


MENU = os.path.join(os.path.dirname(__file__), "..", "..", "..", "res", "MS", "MS_2", "ms_2_menu.xml")
ROW = 22  # the menu's row height; the rows start 2 px below its top edge


def menu_rows():
    """The names of the key menu's rows as it shows them: each group's header, then its items."""
    rows = []
    for node in ElementTree.parse(MENU).getroot():
        if node.get("visible") == "false":
            continue
        rows.append(node.get("name", ""))
        if node.tag == "MenuGroup":
            rows.extend(item.get("name", "") for item in node if item.get("visible") != "false")
    return rows


class Buttons(ProgramTestCase):
    def choose(self, a11y, key_button, item):
        """Opens the key menu of a button and clicks one of its items."""
        a11y.press(a11y.find(key_button))
        at = wait_until(lambda: popup_position(self.desktop, "200"), 10)
        self.assertIsNotNone(at, "the key menu did not open")
        index = menu_rows().index(item)
        self.desktop.screenshot("buttons_key_menu.png")
        subprocess.run(["xdotool", "mousemove", str(at[0] + 40), str(at[1] + 2 + index * ROW + ROW // 2), "click",
                        "1"], env=self.desktop.env, check=True)

    def give_ctrl_shortcut(self, a11y, key_button, key):
        """Gives a button Ctrl and `key` (typed on the X server's keyboard) in the shortcut dialog."""
        self.choose(a11y, key_button, "ms_2_shortcut")
        ctrl = a11y.find("check_flag_1", 10)
        self.assertIsNotNone(ctrl, "the shortcut dialog did not open")
        a11y.press(ctrl)
        time.sleep(0.3)
        a11y.find("edit_key").queryComponent().grabFocus()
        time.sleep(0.8)
        subprocess.run(["xdotool", "key", key], env=self.desktop.env, check=True)
        time.sleep(0.8)
        self.desktop.screenshot("buttons_shortcut_dialog.png")
        a11y.press(a11y.find("btn_ok"))
        time.sleep(1.0)

    def test_a_shortcut_label_follows_a_layout_switch_on_the_server(self):
        p = self.start(simulate="4k")
        a11y = self.open_page(p)
        # The key of US "Q" is French "A": the button keeps the key, its label follows the layout.
        self.give_ctrl_shortcut(a11y, "ms_2_btn_key_4", "q")
        label = a11y.find("ms_2_btn_key_4")
        self.assertTrue(wait_until(lambda: label.name.endswith("Q"), 5), label.name)
        try:
            subprocess.run(["setxkbmap", "-layout", "fr"], env=self.desktop.env, check=True)
            self.assertTrue(wait_until(lambda: label.name.endswith("A"), 10), label.name)
            self.desktop.screenshot("buttons_layout_switched.png")
        finally:
            subprocess.run(["setxkbmap", "-layout", "us"], env=self.desktop.env, check=True)
        self.assertTrue(wait_until(lambda: label.name.endswith("Q"), 10), label.name)
        self.assertEqual(p.terminate(), 0, p.errors())
        shown = json.loads(p.cli("show", "--json").stdout)
        buttons = {b["button"]: b for b in shown["buttons"]}
        self.assertEqual(buttons[4]["function"], 16, buttons[4])

    def test_shortcut_and_macro_on_buttons_four_and_five(self):
        p = self.start(simulate="4k")
        a11y = self.open_page(p)

        # A macro recorded in the editor, to be given to button 5.
        self.record_macro(a11y, ["x", "y"], delay_ms=120)
        a11y.press(a11y.find("btn_exit"))
        time.sleep(0.8)

        # Button 4: Ctrl+C pressed the natural way (C let go before Ctrl) while the key field has
        # the focus, the Ctrl box left for the keys to tick.
        self.choose(a11y, "ms_2_btn_key_4", "ms_2_shortcut")
        ctrl = a11y.find("check_flag_1", 10)
        self.assertIsNotNone(ctrl, "the shortcut dialog did not open")
        self.assertFalse(ctrl.getState().contains(a11y.pyatspi.STATE_CHECKED))
        a11y.find("edit_key").queryComponent().grabFocus()
        time.sleep(0.8)
        subprocess.run(["xdotool", "keydown", "ctrl", "keydown", "c", "sleep", "0.1", "keyup", "c", "sleep", "0.1",
                        "keyup", "ctrl"], env=self.desktop.env, check=True)
        time.sleep(1)
        self.desktop.screenshot("buttons_natural_ctrl_c.png")
        self.assertEqual(a11y.find("edit_key").queryText().getText(0, -1), "C")
        a11y.press(a11y.find("btn_ok"))
        label = a11y.find("ms_2_btn_key_4")
        self.assertTrue(wait_until(lambda: label.name == "Ctrl+C", 5), label.name)

        # Button 5: the recorded macro, chosen in the macro selection dialog.
        self.choose(a11y, "ms_2_btn_key_5", "ms_2_select_macro")
        macro_list = a11y.find("list_macro", 10)
        self.assertIsNotNone(macro_list, "the macro selection dialog did not open")
        first = macro_list.getChildAtIndex(0)
        while first is not None and first.childCount > 0 and first.getRoleName() != "list item":
            first = first.getChildAtIndex(0)
        self.assertIsNotNone(first)
        first.queryComponent().grabFocus()
        x, y = first.queryComponent().getPosition(a11y.pyatspi.DESKTOP_COORDS)
        subprocess.run(["xdotool", "mousemove", str(x + 20), str(y + 8), "click", "1"], env=self.desktop.env)
        time.sleep(0.5)
        self.desktop.screenshot("buttons_select_macro_dialog.png")
        mark = len(p.log_lines())
        a11y.press(a11y.find("btn_ok"))
        self.assertTrue(p.wait_for_command("09", mark), "no macro block for button 5")

        self.assertEqual(p.terminate(), 0, p.errors())
        shown = json.loads(p.cli("show", "--json").stdout)
        buttons = {b["button"]: b for b in shown["buttons"]}
        self.assertEqual(buttons[4]["function"], 16, buttons[4])
        self.assertEqual(buttons[4]["shortcut"]["modifiers"], ["ctrl"], buttons[4])
        self.assertEqual(buttons[4]["shortcut"]["key"], 0x06, buttons[4])
        self.assertEqual(buttons[4]["label"], "Ctrl+C", buttons[4])
        self.assertEqual(buttons[5]["function"], 17, buttons[5])
        frames = [line.strip() for line in p.cli("frames", "--link", "4k").stdout.splitlines() if line.strip()]
        log = p.log_lines()
        buttons_frame = next(f for f in frames if f.split()[3] == "08")
        self.assertIn(buttons_frame, log, "the buttons command with both assignments did not reach the mouse")
        macro_frames = [f for f in frames if f.split()[3] == "09"]
        self.assertTrue(macro_frames and all(f in log for f in macro_frames), "the macro block did not reach the mouse")


def tearDownModule():
    close_shared_desktop()


if __name__ == "__main__":
    unittest.main()
