// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the source files of the configuration page share: the text helpers and the table of the
// sliders that both the refresh and the panels' handlers read. Private to page/.

#include "profiles/profile_record.h"

#include <QString>

#include <string>
#include <string_view>

namespace velkaro::page_parts {

inline QString formatted(const char* pattern, int n) {
    return QString::fromLatin1(pattern).arg(n);
}

inline QString fromU16(std::u16string_view s) {
    return QString::fromStdU16String(std::u16string(s));
}

// The sliders other than the DPI stages: field, delay of the apply, and the label they drive.
struct SliderField {
    const char* slider;
    int32_t ProfileRecord::*field;
    int applyDelayMs;
    const char* valueLabel; // shows the value beside the slider; null when a formatted label does
};
inline constexpr SliderField kSliders[] = {
    {"ms_2_slider_brightness", &ProfileRecord::lightBrightness, 2000, "ms_2_label_brightness"},
    {"ms_2_slider_breathspeed", &ProfileRecord::lightSpeed, 2000, "ms_2_label_breathspeed"},
    {"ms_2_slider_sleep_timer", &ProfileRecord::sleepTimer, 2000, nullptr},
    {"ms_2_slider_light_off", &ProfileRecord::lightOffTimer, 500, nullptr},
    {"ms_2_slider_key_debounce", &ProfileRecord::keyDebounce, 2000, nullptr},
};

} // namespace velkaro::page_parts
