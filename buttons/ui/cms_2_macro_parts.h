// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the macro editor's window and its step list share. Private to buttons/ui.

#include "ui/controls.h"

#include <QString>

#include <string>
#include <string_view>

namespace velkaro::macro_parts {

// The key name of a step row; elided in a narrow list, whole in the tool tip.
inline void showKeyName(ui::Control* row, const QString& name) {
    if (ui::Control* key = row ? row->findSubControl(QStringLiteral("key")) : nullptr) {
        key->setTextIsKey(false);
        key->setText(name);
        key->setToolTip(name);
    }
}

inline QString qText(std::u16string_view s) {
    return QString::fromStdU16String(std::u16string(s));
}

} // namespace velkaro::macro_parts
