// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The filter of the numeric edits (loop count, DPI values): whatever the user typed or pasted,
// only the digits 0 to 9 stay.

namespace velkaro::ui {

class Edit;

// Removes every character that is not a digit. When it removed any, the edit gets the shortened
// text with the caret at its end, and the result is true. Raises no notification.
bool filterDigits(Edit& edit);

} // namespace velkaro::ui
