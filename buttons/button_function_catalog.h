// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The functions a button can carry: function code, the menu item that assigns it, the language key
// of its label and the three bytes that stand for it in the button report.

#include "profiles/profile_record.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace velkaro {

inline constexpr uint8_t kFunctionOff = 0;
inline constexpr uint8_t kFunctionLeftClick = 1;
inline constexpr uint8_t kFunctionShortcut = 16;
inline constexpr uint8_t kFunctionMacro = 17;

struct ButtonFunction {
    uint8_t code;
    std::string_view menuItem; // empty when no menu item assigns the code
    std::string_view labelKey; // empty when the label is composed (16, 17) or there is none
    std::array<uint8_t, 3> wire;
};

// Every code with a row, in ascending order; codes without a row have no label and send 0 0 0.
std::span<const ButtonFunction> buttonFunctionCatalog();
const ButtonFunction* findButtonFunction(uint8_t code);

// The triple of the button report for button 0..17: shortcuts carry their modifiers and key,
// macros the button's number 1..18.
std::array<uint8_t, 3> buttonWireBytes(const ButtonAssignment& button, int buttonIndex);

// The code assigned by a menu item, compared ignoring ASCII case; left click for an unknown name.
uint8_t functionCodeForMenuItem(std::string_view name);

std::string_view labelKeyForFunction(uint8_t code);

} // namespace velkaro
