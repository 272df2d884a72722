// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How the settings of a profile are shown as texts and read back from the DPI entry fields.

#include "profiles/profile_record.h"
#include "texts/text_lookup.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace velkaro {

inline constexpr int32_t kDpiStep = 50;
inline constexpr int32_t kDpiEntryMin = 50;
inline constexpr int32_t kDpiEntryMax = 26000;

// A stage value v shown as DPI (v × 50, without wrapping for values no slider produces).
std::u16string dpiText(int32_t value);

// The stage value for the text of a DPI edit: the leading decimal integer (0 when there is none),
// brought into 50..26000 DPI, then divided by 50 with truncation. Always 1..520.
int32_t dpiValueFromEntry(std::u16string_view text);

std::u16string debounceText(int32_t keyDebounce);                                 // "8 MS" for 4
std::u16string sleepTimerText(int32_t sleepTimer, const TextLookup& texts);       // prefix, value, unit
std::u16string lightOffTimerText(int32_t lightOffTimer, const TextLookup& texts); // halves of the unit

uint32_t displayColour(Colour colour); // opaque 0xFFRRGGBB
Colour storedColour(uint32_t argb);    // alpha dropped, stored as R, G, B, 0

} // namespace velkaro
