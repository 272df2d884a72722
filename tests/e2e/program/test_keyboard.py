# SPDX-License-Identifier: GPL-3.0-or-later
"""The program from the keyboard alone and as a screen reader hears it: after the start only key
presses (xdotool key) drive it, through the key menu, the shortcut dialog, message boxes, an
option group and a slider; AT-SPI focus events are recorded meanwhile, and the roles and states of
the windows and controls are read from the running program."""

import json
import os
import subprocess
import time
import unittest
import xml.etree.ElementTree as ElementTree

from velkaro_e2e import ProgramTestCase, close_shared_desktop, open_tray_menu, tray_icon_position, wait_until

HERE = os.path.dirname(__file__)
RES = os.path.join(HERE, "..", "..", "..", "res")


def texts():
    return {t.get("key"): t.text or "" for t in ElementTree.parse(os.path.join(RES, "lan.xml")).getroot().iter("text")}


def key_menu_items():
    """The key menu's top-level items, in the order it shows them (headers only structure it)."""
    items = []
    for node in ElementTree.parse(os.path.join(RES, "MS", "MS_2", "ms_2_menu.xml")).getroot():
        if node.get("visible") == "false":
            continue
        nodes = list(node) if node.tag == "MenuGroup" else [node]
        for item in nodes:
            if item.tag == "MenuItem" and item.get("visible") != "false" and item.get("enabled") != "false":
                items.append(item)
    return items


class FocusLog:
    """The focus events and shown popups of the accessibility bus, as focus_log.py writes them."""

    def __init__(self, desktop, path):
        self.path = path
        self.proc = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "focus_log.py"), path],
                                     env=desktop.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not wait_until(lambda: self.lines(), 15):
            raise RuntimeError("the focus listener did not start")

    def lines(self):
        try:
            with open(self.path) as f:
                return [line.rstrip("\n").split("\t") for line in f if line.strip()]
        except FileNotFoundError:
            return []

    def focus(self):
        """(role, name, layout name) of every focus event so far."""
        return [tuple(line[1:4]) for line in self.lines() if line[0] == "focus" and len(line) >= 4]

    def states(self):
        """(layout name, state, new value) of every checked or expanded change so far."""
        return [(line[3], line[4], line[5] == "1") for line in self.lines() if line[0] == "state" and len(line) >= 6]

    def values(self):
        return [line[3] for line in self.lines() if line[0] == "value" and len(line) >= 4]

    def popups(self):
        return [tuple(line[1:4]) for line in self.lines() if line[0] == "popup" and len(line) >= 4]

    def close(self):
        self.proc.terminate()
        self.proc.wait(5)


class Keyboard(ProgramTestCase):
    def key(self, *keys):
        subprocess.run(["xdotool", "key", "--delay", "40"] + list(keys), env=self.desktop.env, check=True)

    def focused(self):
        events = self.log.focus()
        return events[-1] if events else None

    def press_until(self, key, name, limit=120):
        """Presses `key` until the control (or menu row) with layout name `name` has the focus."""
        for _ in range(limit):
            seen = len(self.log.focus())
            self.key(key)
            if not wait_until(lambda: len(self.log.focus()) > seen, 3):
                self.fail("%s moved the focus nowhere (last: %s)" % (key, self.focused()))
            if self.focused()[2] == name:
                return
        self.fail("%s never reached %s" % (key, name))

    def wait_focus(self, name, timeout=10):
        self.assertTrue(wait_until(lambda: self.focused() and self.focused()[2] == name, timeout),
                        "%s did not get the focus (last: %s)" % (name, self.focused()))

    def state(self, node, state):
        return node.getState().contains(state)

    def test_everything_from_the_keyboard(self):
        lan = texts()
        p = self.start(simulate="4k")
        a11y = self.open_page(p)
        pyatspi = a11y.pyatspi
        self.log = FocusLog(self.desktop, os.path.join(self.sandbox.root, "focus.log"))
        self.addCleanup(self.log.close)
        # The window manager's part: the shown window gets the keyboard (no key press).
        subprocess.run(["xdotool", "search", "--name", "^Velkaro$", "windowfocus"], env=self.desktop.env)

        # Roles and states as the program reports them.
        window = a11y.app().getChildAtIndex(0)
        self.assertEqual(window.getRoleName(), "frame")
        # The polling-rate options are made when their section is first opened (below).
        self.assertIsNone(a11y.find("ms_2_btn_prate_1", 1))
        header = a11y.find("ms_2_check_dpi")
        self.assertTrue(self.state(header, pyatspi.STATE_EXPANDABLE))
        self.assertTrue(self.state(header, pyatspi.STATE_EXPANDED))
        profiles = a11y.find("ms_2_list_profile")
        self.assertEqual(profiles.getRoleName(), "list")
        rows = [profiles]
        while rows and rows[0].getRoleName() != "list item":
            rows = [rows[0].getChildAtIndex(i) for i in range(rows[0].childCount)] or rows[1:]
        self.assertTrue(rows, "the profile list shows no list item")
        self.assertTrue(self.state(rows[0], pyatspi.STATE_SELECTED))
        battery = a11y.find("ms_2_progress_power")
        self.assertEqual(battery.getRoleName(), "progress bar")
        self.assertTrue(wait_until(lambda: battery.queryValue().currentValue > 0, 10), "the battery has no value")
        p.send("battery 55")
        self.assertTrue(wait_until(lambda: battery.queryValue().currentValue == 55, 10),
                        battery.queryValue().currentValue)
        self.assertTrue(wait_until(lambda: "ms_2_progress_power" in self.log.values(), 5), "no value event")

        # A DPI slider moved with the arrow key, then undone by restoring the defaults, confirmed
        # with Return in the message box.
        slider = a11y.find("ms_2_slider_dpi_1")
        start_value = slider.queryValue().currentValue
        self.press_until("Tab", "ms_2_slider_dpi_1")
        self.key("Right")
        self.assertTrue(wait_until(lambda: slider.queryValue().currentValue > start_value, 5), "the slider did not move")
        self.press_until("Shift+Tab", "ms_2_profile_reset_btn")
        # On the way the profile list was said with its chosen row.
        self.assertIn(("list item", "Profile 1", ""), self.log.focus())
        self.key("Return")
        box = a11y.find("btn_ok", 10)
        self.assertIsNotNone(box, "no message box")
        dialog = box
        while dialog is not None and dialog.getRoleName() not in ("dialog", "frame", "application"):
            dialog = dialog.parent
        self.assertEqual(dialog.getRoleName(), "dialog")
        self.desktop.screenshot("keyboard_message_box.png")
        self.key("Return")
        self.assertTrue(wait_until(lambda: slider.queryValue().currentValue == start_value, 5),
                        "Return did not confirm the reset")
        self.wait_focus("ms_2_profile_reset_btn")

        # Button 1 given a right click: refused with a message box, dismissed with Escape.
        self.press_until("Shift+Tab", "ms_2_btn_key_1")
        self.key("space")
        items = key_menu_items()
        self.wait_focus(items[0].get("name"))
        self.assertTrue(any(role == "popup menu" for role, _, _ in self.log.popups()), self.log.popups())
        self.key("Down")
        self.wait_focus(items[1].get("name"))
        self.key("Return")
        self.assertIsNotNone(a11y.find("btn_ok", 10), "no message box for the last left click")
        self.key("Escape")
        self.wait_focus("ms_2_btn_key_1")
        label = a11y.find("ms_2_btn_key_1")
        self.assertEqual(label.name, lan["left_click_text"])

        # Button 4: the key menu down to the shortcut item, through a submenu and back.
        self.press_until("Tab", "ms_2_btn_key_4")
        menu_start = len(self.log.focus())
        self.key("Return")
        self.wait_focus(items[0].get("name"))
        submenu_owner = next(i for i in items if len(i))
        self.press_until("Down", submenu_owner.get("name"), len(items))
        self.key("Right")
        self.wait_focus(submenu_owner[0].get("name"))
        self.key("Left")
        self.wait_focus(submenu_owner.get("name"))
        self.press_until("Down", "ms_2_shortcut", len(items))
        visited = self.log.focus()[menu_start:]
        self.key("Return")
        ctrl = a11y.find("check_flag_1", 10)
        self.assertIsNotNone(ctrl, "the shortcut dialog did not open")
        self.press_until("Tab", "edit_key", 20)
        time.sleep(0.5)  # the hook listens once the field has the focus
        self.key("ctrl+c")
        self.assertTrue(wait_until(lambda: self.state(ctrl, pyatspi.STATE_CHECKED), 5), "Ctrl is not ticked")
        self.assertTrue(wait_until(lambda: a11y.find("edit_key").name == "C", 5), a11y.find("edit_key").name)
        self.press_until("Tab", "btn_ok", 20)
        self.desktop.screenshot("keyboard_shortcut_dialog.png")
        self.key("Return")
        label = a11y.find("ms_2_btn_key_4")
        self.assertTrue(wait_until(lambda: label.name.endswith("C") and lan["keyboard_ctrl_text"] in label.name, 10),
                        label.name)

        # Every row the keyboard visited in the key menu was the screen reader's focus, by its text.
        rows = {i.get("name"): i for i in items}
        rows.update({c.get("name"): c for c in submenu_owner})
        menu_focus = [f for f in visited if f[2] in rows]
        self.assertTrue(menu_focus, visited)
        for role, name, layout_name in menu_focus:
            self.assertEqual(role, "menu item")
            self.assertEqual(name, lan[rows[layout_name].get("text")])
        expected = [i.get("name") for i in items[:[i.get("name") for i in items].index("ms_2_shortcut") + 1]]
        for name in expected + [submenu_owner[0].get("name")]:
            self.assertIn(name, [f[2] for f in menu_focus])

        # 1000 Hz: the polling-rate section opened with Space, then the arrows through the group.
        self.press_until("Tab", "ms_2_check_prate")
        self.key("space")
        prate_header = a11y.find("ms_2_check_prate")
        self.assertTrue(wait_until(lambda: self.state(prate_header, pyatspi.STATE_EXPANDED), 5))
        # The bridge passes changes of "checked" on (a header's checked state is its expanded one).
        self.assertIn(("ms_2_check_prate", "checked", True), self.log.states())
        prate = [a11y.find("ms_2_btn_prate_%d" % i) for i in range(1, 8)]
        self.assertTrue(all(o is not None and o.getRoleName() == "radio button" for o in prate),
                        [o and o.getRoleName() for o in prate])
        self.assertEqual([self.state(o, pyatspi.STATE_CHECKED) for o in prate], [False] * 6 + [True])
        self.press_until("Tab", "ms_2_btn_prate_4")
        self.key("space")
        self.assertTrue(wait_until(lambda: self.state(prate[3], pyatspi.STATE_CHECKED), 5), "1000 Hz is not chosen")
        self.assertFalse(self.state(prate[6], pyatspi.STATE_CHECKED))
        self.assertTrue(wait_until(lambda: {("ms_2_btn_prate_4", "checked", True), ("ms_2_btn_prate_7", "checked", False)}
                                   <= set(self.log.states()), 5), self.log.states())
        self.assertIn(("check_flag_1", "checked", True), self.log.states())
        self.desktop.screenshot("keyboard_polling_rate.png")
        column = a11y.find("ms_2_ver_setting").queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        option = prate[3].queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        self.assertTrue(column.y <= option.y and option.y + option.height <= column.y + column.height,
                        "the settings column did not scroll to the focused option")

        # DPI stage 1 one step up with the arrow key, applied with the DPI apply button.
        self.press_until("Shift+Tab", "ms_2_slider_dpi_1")
        self.key("Right")
        self.press_until("Tab", "ms_2_btn_apply_dpi")
        mark = len(p.log_lines())
        self.key("space")
        self.assertTrue(p.wait_for_command("04", mark), "no DPI command after the DPI apply button")

        self.assertEqual(p.terminate(), 0, p.errors())
        shown = json.loads(p.cli("show", "--json").stdout)
        buttons = {b["button"]: b for b in shown["buttons"]}
        self.assertEqual(buttons[1]["function"], 1, buttons[1])
        self.assertEqual(buttons[4]["function"], 16, buttons[4])
        self.assertIn("Ctrl", buttons[4]["label"])
        self.assertTrue(buttons[4]["label"].endswith("C"), buttons[4])
        self.assertEqual(shown["pollingRate"]["hz"], 1000)
        self.assertEqual(shown["dpi"]["stages"][0]["dpi"], 450, shown["dpi"]["stages"][0])
        frames = [line.strip() for line in p.cli("frames", "--link", "4k").stdout.splitlines() if line.strip()]
        log = p.log_lines()
        self.assertTrue(frames)
        missing = [f for f in frames if f not in log]
        self.assertEqual(missing, [], "frames the stored profile makes that never reached the mouse")


class TrayKeyboard(ProgramTestCase):
    tray = True

    def test_the_tray_menu_answers_the_keys_once_open(self):
        lan = texts()
        p = self.start()
        self.assertTrue(wait_until(lambda: tray_icon_position(self.desktop), 15), "no tray icon")
        log = FocusLog(self.desktop, os.path.join(self.sandbox.root, "focus.log"))
        self.addCleanup(log.close)
        self.assertIsNotNone(open_tray_menu(self.desktop, tray_icon_position(self.desktop)), "the tray menu did not open")
        time.sleep(0.3)
        # Opened by the pointer, nothing is chosen: Up wraps to the last item, exit.
        subprocess.run(["xdotool", "key", "Up"], env=self.desktop.env, check=True)
        self.assertTrue(wait_until(lambda: ("menu item", lan["tray_exit_text"], "exit") in log.focus(), 5),
                        log.focus())
        # Return is let go only once the program has ended: Qt's accessibility bridge holds a copy
        # of every key event until the screen reader's key listeners answer, and a release that
        # comes while the program is quitting would be left behind, a leak that is not the
        # program's.
        subprocess.run(["xdotool", "keydown", "Return"], env=self.desktop.env, check=True)
        try:
            self.assertEqual(p.wait(20), 0, p.errors())
        finally:
            subprocess.run(["xdotool", "keyup", "Return"], env=self.desktop.env)


def tearDownModule():
    close_shared_desktop()


if __name__ == "__main__":
    unittest.main()
