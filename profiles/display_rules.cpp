// SPDX-License-Identifier: GPL-3.0-or-later
#include "profiles/display_rules.h"

#include "texts/format.h"

#include <algorithm>

namespace velkaro {

// Converts between stored profile values and what the user sees: DPI stages, timers, debounce and
// colours. Stored numbers are small steps that are scaled only for display, so a DPI entry has to
// be parsed, clamped and divided back. The functions keep no state.
std::u16string dpiText(int32_t value) {
    return decimalText(int64_t{value} * kDpiStep);
}

int32_t dpiValueFromEntry(std::u16string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Digits beyond the upper clamp cannot change the result, so the number saturates there.
    int64_t n = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        // n is at most 26000 before each digit, so the product stays below 260010 and cannot
        // overflow, however long the entry is.
        n = std::min<int64_t>(n * 10 + (text[i] - u'0'), kDpiEntryMax);
    }
    if (negative) n = -n;
    if (n < kDpiEntryMin + 1) n = kDpiEntryMin;
    if (n >= kDpiEntryMax) n = kDpiEntryMax;
    // "1234" gives 24, shown again as 1200; "-5" and an empty text are raised to 50 and give 1.
    return static_cast<int32_t>(n / kDpiStep);
}

std::u16string debounceText(int32_t keyDebounce) {
    return decimalText(int64_t{keyDebounce} * 2) + u" MS";
}

std::u16string sleepTimerText(int32_t sleepTimer, const TextLookup& texts) {
    return texts.text("sleep_timer_3_text") + decimalText(sleepTimer) + u" " +
           texts.text("sleep_timer_2_text");
}

std::u16string lightOffTimerText(int32_t lightOffTimer, const TextLookup& texts) {
    return texts.text("sleep_timer_1_text") + fixedText(lightOffTimer * 0.5, 1) + u" " +
           texts.text("sleep_timer_2_text");
}

uint32_t displayColour(Colour colour) {
    return 0xFF000000u | uint32_t{colour.r} << 16 | uint32_t{colour.g} << 8 | uint32_t{colour.b};
}

// The narrowing casts keep the low 8 bits, so 0xFFFF4000 becomes 255, 64, 0 and the alpha
// disappears.
Colour storedColour(uint32_t argb) {
    return Colour{static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8),
                  static_cast<uint8_t>(argb), 0};
}

} // namespace velkaro
