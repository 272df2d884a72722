// SPDX-License-Identifier: GPL-3.0-or-later
#include "keys/active_keyboard_layout.h"

#include "platform/xkb_keyboard_layout.h"

namespace velkaro {

// Keeps one layout object in a function-local static, which C++ initialises once even when threads
// race; a reload replaces its contents, so references already handed out stay valid.
SwitchableKeyboardLayout& activeKeyboardLayout() {
    static SwitchableKeyboardLayout active(makeKeyboardLayoutFromEnvironment());
    return active;
}

void reloadActiveKeyboardLayout() {
    activeKeyboardLayout().set(makeKeyboardLayoutFromEnvironment());
}

} // namespace velkaro
