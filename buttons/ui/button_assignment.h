// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What choosing an item of the key assignment menu does to the current profile: the function of
// the item, the guard that keeps a left click on one of buttons 1 to 16, and for a keyboard
// shortcut or a macro the dialog that completes the choice. User-interface thread only; the
// dialogs run modally inside the call.

#include "platform/hook_entry_table.h"
#include "platform/keyboard_layout.h"
#include "profiles/macro_store.h"
#include "profiles/settings_store.h"

#include <QString>

namespace velkaro {

namespace ui {
class WindowBase;
}

// Assigns the function of menu item `menuItem` (compared ignoring case; an unknown name is left
// click) to button keyIndex (0..11) of the current profile. True when the button's function was
// stored: the caller relabels the button and posts WM_APPLY_NOW with both parameters 0. False when nothing
// is to be sent: the guard refused (after its message box over parent), a dialog was cancelled, a
// shortcut came back empty, or no existing macro was chosen. The change stays in memory; the
// apply saves it. A null layout names keys in the active keyboard layout.
bool assignButtonFunction(SettingsStore& settings, const MacroStore& macros, int keyIndex,
                          const QString& menuItem, ui::WindowBase* parent, const HookEntryTable* hooks,
                          const KeyboardLayout* layout = nullptr);

// The macro the selection dialog opens on for a button that plays one: its stored position when
// that still holds the button's macro, else the position of the macro of the button's name (the
// list changed since), else none (-1).
int macroPreselection(const ButtonAssignment& button, const MacroStore& macros);

} // namespace velkaro
