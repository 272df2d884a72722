// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/hook_entry_table.h"

namespace velkaro {

HookEntryTable resolveHookEntries(const RunTimeLibrary& library) {
    HookEntryTable t;
    t.installmousehook = library.entry<VelkaroInstallMouseHook>("installmousehook");
    t.removemousehook = library.entry<VelkaroRemoveMouseHook>("removemousehook");
    t.enablemousehook = library.entry<VelkaroEnableMouseHook>("enablemousehook");
    t.installhook = library.entry<VelkaroInstallHook>("installhook");
    t.removehook = library.entry<VelkaroRemoveHook>("removehook");
    t.enablehook = library.entry<VelkaroEnableHook>("enablehook");
    t.mousewheelenable = library.entry<VelkaroMouseWheelEnable>("mousewheelenable");
    return t;
}

} // namespace velkaro
