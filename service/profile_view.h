// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A profile and the macro list in the words and units a user reads, as text and as JSON. Button
// labels are built as the configuration page builds them.

#include "profiles/macro_record.h"
#include "profiles/profile_record.h"
#include "service/json_writer.h"
#include "texts/text_lookup.h"

#include <cstdint>
#include <functional>
#include <string>

namespace velkaro::cli {

// The display name of a key code.
using KeyNamer = std::function<std::u16string(uint8_t keyCode)>;

// The text of a key button: the catalog's label, the shortcut (modifiers then key name, joined by
// "+") or the macro label followed by the macro's name.
std::u16string buttonLabel(const ButtonAssignment& button, const TextLookup& texts, const KeyNamer& keyName);

// The lighting combo's item text of an effect index 0..11.
inline constexpr int32_t kLightingEffects = 12;
std::string lightingEffectText(int32_t lightingMode, const TextLookup& texts);

// 125 .. 8000 for the indices 0 .. 6; 0 for any other value.
int pollingRateHz(int32_t pollingRate);
std::string colourHex(Colour colour); // "#rrggbb"

std::string profileText(const ProfileRecord& profile, bool isCurrent, const TextLookup& texts,
                        const KeyNamer& keyName);
void profileJson(JsonWriter& json, const ProfileRecord& profile, bool isCurrent, const TextLookup& texts,
                 const KeyNamer& keyName);

// One macro's steps as text ("A down 10 ms, A up 20 ms") and as a JSON array.
std::string macroStepsText(const MacroEvent* events, int count, const KeyNamer& keyName);
void macroStepsJson(JsonWriter& json, const MacroEvent* events, int count, const KeyNamer& keyName);

} // namespace velkaro::cli
