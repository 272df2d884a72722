// SPDX-License-Identifier: GPL-3.0-or-later
#include "buttons/ui/macro_steps.h"

#include <cstring>

namespace velkaro {

bool isMouseButtonCode(uint8_t keyCode) {
    return keyCode >= 0xF1 && keyCode <= 0xF5;
}

int MacroSteps::unitCount() const {
    int units = 0;
    for (int i = 0; i < count; ++i) {
        // A step with an action and a delay of 200 counts 2; without an action it counts 4.
        units += 1;
        if (steps[i].delay >= 128) units += 1;
        if (steps[i].action == 0) units += 2;
    }
    return units;
}

bool MacroSteps::insertStep(const MacroEvent& step) {
    if (count >= kMaxMacroSteps) return false;
    int at = insertPosition == -1 ? count : insertPosition;
    // A position outside the used steps appends, so no gap can arise.
    if (at < 0 || at > count) at = count;
    std::memmove(&steps[at + 1], &steps[at], size_t(count - at) * sizeof(MacroEvent));
    steps[at] = step;
    ++count;
    ++selected;
    // The next insertion lands behind this step, so a series keeps its order.
    if (insertPosition != -1) ++insertPosition;
    return true;
}

void MacroSteps::clearSteps() {
    std::memset(steps, 0, sizeof steps);
    count = 0;
}

void MacroSteps::loadFrom(const MacroRecord& macro) {
    // Copies the whole array, unused slots included; only count tells which are steps.
    std::memcpy(steps, macro.events, sizeof steps);
    count = storedStepCount(macro);
}

} // namespace velkaro
