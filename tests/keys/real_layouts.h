// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The real layouts of the installed keyboard data, compiled once for all tests of this folder.

#include "platform/xkb_keyboard_layout.h"

#include <map>
#include <memory>
#include <string>

namespace velkaro::test {

// Null when the keyboard data lacks the layout (the data is a build dependency, so tests fail).
inline const XkbKeyboardLayout* realLayout(const std::string& name) {
    static std::map<std::string, std::unique_ptr<XkbKeyboardLayout>> layouts;
    auto [it, inserted] = layouts.try_emplace(name);
    if (inserted) {
        if (const auto parsed = parseLayoutName(name)) it->second = XkbKeyboardLayout::fromName(*parsed);
    }
    return it->second.get();
}

} // namespace velkaro::test
