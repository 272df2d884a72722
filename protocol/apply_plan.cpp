// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/apply_plan.h"

#include "buttons/button_function_catalog.h"
#include "protocol/config_commands.h"

namespace velkaro {

// Turns change flags into the ordered command list for one apply. planApply gets the flags from
// detectChanges, and planFromFlags builds one command per marked group, with the macro commands
// last. Nothing is sent here; the caller walks the returned list.
std::vector<CommandBuffer> planFromFlags(const ProfileRecord& current, const DirtyFlags& flags, bool full) {
    std::vector<CommandBuffer> plan;
    if (full) plan.push_back(buildResetCommand());
    if (flags.dpiSensor) plan.push_back(buildDpiSensorCommand(current));
    if (flags.lighting) plan.push_back(buildLightingCommand(current));
    if (flags.pollingRate) plan.push_back(buildPollingRateCommand(current));
    if (flags.wakeup) plan.push_back(buildWakeupCommand(current));
    if (flags.buttons) plan.push_back(buildButtonCommand(current));
    // A changed macro on a button with another function adds no command.
    for (int j = 1; j <= kButtonCount; ++j)
        if (current.buttons[j - 1].function == kFunctionMacro && flags.macro[size_t(j - 1)])
            plan.push_back(buildMacroCommand(current, j));
    return plan;
}

// Detection and planning must see the same full value.
std::vector<CommandBuffer> planApply(const ProfileRecord& current, const ProfileRecord& lastApplied,
                                     bool full) {
    return planFromFlags(current, detectChanges(current, lastApplied, full), full);
}

} // namespace velkaro
