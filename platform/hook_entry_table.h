// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The seven entry points of the input-hook library, each null when the library or the export is
// missing. The main window loads them once and hands the table to the windows that record or
// capture input; every call goes through the methods below, which skip a null entry.

#include "platform/run_time_library.h"

#include "velkaro/hook_api.h"

#include <string>

namespace velkaro {

struct HookEntryTable {
    VelkaroInstallMouseHook installmousehook = nullptr;
    VelkaroRemoveMouseHook removemousehook = nullptr;
    VelkaroEnableMouseHook enablemousehook = nullptr;
    VelkaroInstallHook installhook = nullptr;
    VelkaroRemoveHook removehook = nullptr;
    VelkaroEnableHook enablehook = nullptr;
    VelkaroMouseWheelEnable mousewheelenable = nullptr;

    void removeMouseHook() const {
        if (removemousehook) removemousehook();
    }
    void enableMouseHook(bool on) const {
        if (enablemousehook) enablemousehook(on ? 1 : 0);
    }
    void installHook(const VelkaroPostTarget* target) const {
        if (installhook) installhook(target);
    }
    void removeHook() const {
        if (removehook) removehook();
    }
    void enableHook(bool on) const {
        if (enablehook) enablehook(on ? 1 : 0);
    }
    void mouseWheelEnable(bool on) const {
        if (mousewheelenable) mousewheelenable(on ? 1 : 0);
    }
    bool empty() const {
        return !installmousehook && !removemousehook && !enablemousehook && !installhook && !removehook &&
               !enablehook && !mousewheelenable;
    }
};

// Resolves the seven exports of a loaded library (all null when it is not loaded).
HookEntryTable resolveHookEntries(const RunTimeLibrary& library);

} // namespace velkaro
