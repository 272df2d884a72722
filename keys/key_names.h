// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Turning virtual keys into key codes, and key codes and virtual keys into the names shown.
// Letter, digit and punctuation keys are stored by their place on a US keyboard and named by what
// that place types in the active layout, so switching layouts changes names, never stored codes.

#include "platform/keyboard_layout.h"
#include "texts/text_lookup.h"

#include <cstdint>
#include <string>

namespace velkaro {

struct UsageLookup {
    bool found = false;
    uint8_t keyCode = 0; // 0 when not found; callers store it either way
};

UsageLookup usageFromVirtualKey(uint32_t virtualKey, const KeyboardLayout& layout);

std::u16string keyNameFromUsage(uint8_t keyCode, const KeyboardLayout& layout, const TextLookup& texts);

std::u16string keyNameFromVirtualKey(uint32_t virtualKey, const KeyboardLayout& layout,
                                     const TextLookup& texts);

} // namespace velkaro
