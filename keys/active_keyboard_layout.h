// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The keyboard layout the program names keys in: one for the process, made on first use from
// VELKARO_KEYBOARD_LAYOUT or else the X server's layout. Any thread may use it.

#include "platform/keyboard_layout.h"

namespace velkaro {

SwitchableKeyboardLayout& activeKeyboardLayout();

// Reads the setting and the X server again: the user switched layouts, or the setting changed.
void reloadActiveKeyboardLayout();

} // namespace velkaro
