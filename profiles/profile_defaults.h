// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The defaults of a profile and the two resets that restore them.

#include "profiles/profile_record.h"

#include <array>
#include <cstdint>

namespace velkaro {

inline constexpr std::array<uint8_t, kButtonCount> kDefaultButtonFunctions = {1, 2, 3, 6, 0, 0, 4, 5,  0,
                                                                              0, 0, 0, 0, 0, 0, 0, 11, 12};

inline constexpr int32_t kDefaultDpiStage = 1;
inline constexpr std::array<int32_t, kDpiStages> kDefaultDpiValues = {8, 16, 32, 64, 128, 520, 0, 0};
inline constexpr std::array<int32_t, kDpiStages> kDefaultDpiStageEnabled = {1, 1, 1, 1, 1, 0, 0, 0};
inline constexpr std::array<Colour, kDpiStages> kDefaultDpiColours = {{{255, 0, 0, 0},
                                                                       {0, 255, 0, 0},
                                                                       {0, 0, 255, 0},
                                                                       {255, 0, 255, 0},
                                                                       {0, 255, 255, 0},
                                                                       {255, 255, 0, 0},
                                                                       {255, 64, 0, 0},
                                                                       {255, 255, 255, 0}}};
inline constexpr std::array<Colour, kDpiStages> kDefaultReservedColours = {{{255, 0, 0, 0},
                                                                            {0, 255, 0, 0},
                                                                            {0, 0, 255, 0},
                                                                            {255, 0, 255, 0},
                                                                            {255, 255, 0, 0},
                                                                            {255, 255, 255, 0},
                                                                            {255, 255, 255, 0},
                                                                            {255, 128, 0, 0}}};
inline constexpr Colour kDefaultLightColour = {0, 0, 255, 0};
inline constexpr uint16_t kDefaultButtonReserved8 = 562;

// The default function code of button 0..17; 0 (off) for any other index.
uint8_t defaultButtonFunction(int buttonIndex);

// Restores every setting and clears all buttons (shortcuts and macro copies). The name, moveMode
// and the reserved zero bytes next to the single-byte fields keep what they hold.
void resetProfileDefaults(ProfileRecord& record);

// Restores the DPI stage, the stage values (both arrays), the stage flags and the stage colours only.
void resetDpiDefaults(ProfileRecord& record);

// A zero-filled record with the defaults; its name is empty.
ProfileRecord newProfileRecord();

} // namespace velkaro
