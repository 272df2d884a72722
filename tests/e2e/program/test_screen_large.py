# SPDX-License-Identifier: GPL-3.0-or-later
"""The window and every key menu on a 1920x1080 screen."""

import unittest

import screens_e2e
from velkaro_e2e import close_shared_desktop


class OnScreen(screens_e2e.KeyMenusOnScreen):
    screen = "1920x1080"
    scale = 1


def tearDownModule():
    close_shared_desktop()


if __name__ == "__main__":
    unittest.main()
