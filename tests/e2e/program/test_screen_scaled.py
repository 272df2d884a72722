# SPDX-License-Identifier: GPL-3.0-or-later
"""The window and every key menu on a 1280x900 screen at twice the scale (QT_SCALE_FACTOR=2)."""

import unittest

import screens_e2e
from velkaro_e2e import close_shared_desktop


class OnScreen(screens_e2e.KeyMenusOnScreen):
    screen = "1280x900"
    scale = 2


def tearDownModule():
    close_shared_desktop()


if __name__ == "__main__":
    unittest.main()
