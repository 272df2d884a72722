// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/digit_filter.h"

#include "ui/controls.h"

namespace velkaro::ui {

// Copies the ASCII digits in their order and writes back only if the length shrank, so text of
// digits alone keeps its caret and selection.
bool filterDigits(Edit& edit) {
    const QString text = edit.text();
    QString digits;
    digits.reserve(text.size());
    for (const QChar ch : text)
        if (ch >= u'0' && ch <= u'9') digits += ch;
    if (digits.size() == text.size()) return false;
    edit.setText(digits);
    edit.setSel(-1, -1);
    return true;
}

} // namespace velkaro::ui
