// SPDX-License-Identifier: GPL-3.0-or-later
#include "profiles/button_macro_sync.h"

#include "profiles/profile_defaults.h"
#include "texts/utf16.h"

#include <cstring>

namespace velkaro {

// Looks up each assignable button that carries a macro in the shared list by name, in every
// profile, then refreshes its copy or puts the default function back, and reports whether the
// current profile was reached.
bool syncButtonMacros(SettingsStore& settings, const MacroStore& macros) {
    bool currentTouched = false;
    settings.editEachProfile([&](ProfileRecord& profile, size_t, bool isCurrent) {
        for (int i = 0; i < kAssignableButtons; ++i) {
            ButtonAssignment& button = profile.buttons[i];
            // A leftover name is enough: a button with another function but a stored macro name is
            // handled too.
            if (button.function != 17 && fieldText(button.macroName).empty()) continue;
            const auto [position, identical] = macros.matchMacro(button);
            (void)identical;
            if (position < 0) {
                std::memset(&button, 0, sizeof button);
                button.function = defaultButtonFunction(i);
                button.macroIndex = -1;
            } else {
                copyMacroIntoButton(button, *macros.macroAt(position));
            }
            // Set even when the copy already matched, because the identical flag is ignored.
            if (isCurrent) currentTouched = true;
        }
    });
    return currentTouched;
}

} // namespace velkaro
