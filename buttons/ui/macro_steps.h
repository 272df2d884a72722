// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The macro editor's working copy of one macro's steps, with the selection and insertion point the
// editor and the recorder share. Changes land in the MacroRecord only when the editor commits.

#include "profiles/macro_record.h"

#include <cstdint>

namespace velkaro {

// The mouse stores a step in one unit, a delay of 128 ms or more in one more, and a step without an
// action in two more; it holds at most this many units.
inline constexpr int kMaxMacroUnits = 47;
// Delays typed into the step editor or recorded are kept within these bounds.
inline constexpr int kMinEditedDelay = 10;
inline constexpr int kMaxStepDelay = 25000;

inline constexpr uint8_t kActionPress = 1;
inline constexpr uint8_t kActionRelease = 2;

bool isMouseButtonCode(uint8_t keyCode);

struct MacroSteps {
    MacroEvent steps[kMaxMacroSteps]{};
    int count = 0;           // 0..46
    int selected = -1;       // the selected step, -1 for none
    int insertPosition = -1; // where insertStep puts the next step; -1 appends
    bool inserting = false;

    int unitCount() const;
    // Puts step at the insert position (or at the end), moving the later steps up; the count, the
    // selected step and an insert position other than -1 each grow by one. False, changing
    // nothing, when all 46 steps are in use.
    bool insertStep(const MacroEvent& step);
    // Every step zero, none in use; the selection and insertion point are left alone.
    void clearSteps();
    // Steps from the record (its count clamped to 0..46).
    void loadFrom(const MacroRecord& macro);
    bool isValidStep(int index) const { return index >= 0 && index < count; }
};

} // namespace velkaro
