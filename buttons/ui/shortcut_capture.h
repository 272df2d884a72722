// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which shortcut a run of key presses and releases means, as the shortcut dialog's key field
// takes it: the key is the last key pressed that is not a modifier, whatever is released last; a
// modifier held while that key is pressed ticks its box; a modifier pressed and released with no
// other key becomes the key itself, so that Left Ctrl alone can still be given to a button (with
// the boxes of other modifiers still held ticked).

#include <array>
#include <cstdint>

namespace velkaro {

// The box of a modifier key code (0xE0 to 0xE7): 0 Ctrl, 1 Shift, 2 Alt, 3 Win; -1 for any other.
int modifierBox(uint8_t keyCode);

class ShortcutCapture {
  public:
    struct Change {
        bool keyChanged = false;
        uint8_t key = 0;
        std::array<bool, 4> tick{}; // boxes to tick
    };

    // One event of the hook: the key code (0 for a key without a row) and whether it was released.
    Change event(uint8_t keyCode, bool release);
    // The field lost the focus: what is held then is forgotten.
    void reset();

  private:
    void tickHeld(Change& change) const;

    std::array<bool, 8> held_{}; // modifiers 0xE0 to 0xE7 held down
    int lonely_ = -1;            // a modifier pressed with nothing else since; -1 for none
};

} // namespace velkaro
