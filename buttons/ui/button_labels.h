// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The labels of the page's key buttons "ms_2_btn_key_1" to "ms_2_btn_key_18": the function's label
// key, or for a keyboard shortcut and a macro a text composed from the button's own fields.
//
// Call-outs are narrow, so a label that does not fit is drawn with an ellipsis and its whole text
// becomes the button's tool tip; a label that fits gets the layout's tool tip back.

#include "keys/active_keyboard_layout.h"
#include "profiles/profile_record.h"
#include "texts/text_lookup.h"

#include <QString>

namespace velkaro {

namespace ui {
class PaintManager;
}

// The text a button shows: the label key's text, "Ctrl+Alt+F1" for a shortcut, the text of
// "assign_macro_text" followed by the name for a macro; empty for a code without a label.
QString buttonLabelText(const ButtonAssignment& button, const KeyboardLayout& layout,
                        const TextLookup& texts);

// Sets the text of "ms_2_btn_key_<buttonIndex + 1>" from profile.buttons[buttonIndex]. Codes other
// than 16 and 17 show their label key in key mode; 16 and 17 show plain composed text. Nothing
// happens for an index outside 0..17 or a window without that button. User-interface thread only.
void labelButton(ui::PaintManager& manager, int buttonIndex, const ProfileRecord& profile,
                 const KeyboardLayout& layout = activeKeyboardLayout());

// labelButton for all eighteen buttons.
void labelButtons(ui::PaintManager& manager, const ProfileRecord& profile,
                  const KeyboardLayout& layout = activeKeyboardLayout());

} // namespace velkaro
