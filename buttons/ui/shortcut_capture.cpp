// SPDX-License-Identifier: GPL-3.0-or-later
#include "buttons/ui/shortcut_capture.h"

namespace velkaro {

namespace {
constexpr uint8_t kFirstModifier = 0xE0; // Left Ctrl; 0xE4 to 0xE7 are the right-hand ones
constexpr uint8_t kLastModifier = 0xE7;
} // namespace

int modifierBox(uint8_t keyCode) {
    if (keyCode < kFirstModifier || keyCode > kLastModifier) return -1;
    return (keyCode - kFirstModifier) % 4;
}

ShortcutCapture::Change ShortcutCapture::event(uint8_t keyCode, bool release) {
    Change change;
    if (modifierBox(keyCode) >= 0) {
        const int slot = keyCode - kFirstModifier;
        if (!release) {
            held_[size_t(slot)] = true;
            lonely_ = slot;
            return change;
        }
        held_[size_t(slot)] = false;
        if (lonely_ == slot) {
            change.keyChanged = true;
            change.key = keyCode;
            tickHeld(change);
        }
        lonely_ = -1;
        return change;
    }
    // Any other key, even one without a row, means no modifier stands alone any more.
    lonely_ = -1;
    if (release) return change;
    change.keyChanged = true;
    change.key = keyCode;
    tickHeld(change);
    return change;
}

void ShortcutCapture::tickHeld(Change& change) const {
    for (size_t slot = 0; slot < held_.size(); ++slot)
        if (held_[slot]) change.tick[slot % 4] = true;
}

void ShortcutCapture::reset() {
    held_ = {};
    lonely_ = -1;
}

} // namespace velkaro
