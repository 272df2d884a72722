// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Windows virtual-key codes for the keys of an X keyboard. The input hook and the keyboard layout
// both take them from here, so a key that is recorded and a key that is named agree.
//
// Letter keys take the virtual key of the Latin letter they type, the digit row keeps 0x30 to 0x39
// by position, punctuation keys take the OEM virtual key that Windows gives the character they
// type, and every other key keeps its US virtual key. Layouts that type no Latin letters keep the
// US virtual keys on every key, as Windows does for them.

#include "platform/scan_codes.h"

#include <array>
#include <cstdint>

#include <xkbcommon/xkbcommon.h>

namespace velkaro {

// Virtual key by evdev code; 0 for a key without one.
using EvdevVirtualKeys = std::array<uint8_t, kEvdevCodeCount>;

struct KeyKeysyms {
    xkb_keysym_t unshifted = XKB_KEY_NoSymbol;
    xkb_keysym_t shifted = XKB_KEY_NoSymbol;
};
using EvdevKeysyms = std::array<KeyKeysyms, kEvdevCodeCount>;

// The virtual key of a key on the US layout; 0 for a key without one. Modifiers are the
// side-specific ones (0xA0 to 0xA5), keypad keys the number-pad virtual keys whatever the state
// of Num Lock, and keypad Enter is 0x0D.
uint8_t usVirtualKeyForEvdev(uint32_t evdevCode);

// True for the keys whose virtual key depends on what the layout puts on them.
bool isLayoutKey(uint32_t evdevCode);

// The OEM virtual key of a punctuation key typing `unshifted`, and `shifted` with Shift held;
// 0 when the table does not know the key.
uint8_t oemVirtualKeyForKeysyms(xkb_keysym_t unshifted, xkb_keysym_t shifted);

// Virtual keys of every key of a layout from what its keys type. No two layout keys share one.
EvdevVirtualKeys virtualKeysForLayout(const EvdevKeysyms& keysyms);

// What the keys of one layout (group) of a keymap type, with no modifier and with Shift.
EvdevKeysyms keysymsForKeymap(xkb_keymap* keymap, xkb_layout_index_t layout);

inline uint8_t virtualKeyForXKeyCode(const EvdevVirtualKeys& keys, uint32_t xKeyCode) {
    if (xKeyCode < kXKeyCodeOffset || xKeyCode - kXKeyCodeOffset >= keys.size()) return 0;
    return keys[xKeyCode - kXKeyCodeOffset];
}

} // namespace velkaro
