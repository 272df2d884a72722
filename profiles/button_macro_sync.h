// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// After the macro editor closes: every profile's buttons 1 to 12 that carry a macro get the
// macro's current name and steps again, or, when no macro of that name is left, their default
// function back. Buttons 13 to 18 keep their copies; macroIndex is left as it was.

#include "profiles/macro_store.h"
#include "profiles/settings_store.h"

namespace velkaro {

// Returns whether the current profile was touched (it must then be relabelled and applied).
bool syncButtonMacros(SettingsStore& settings, const MacroStore& macros);

} // namespace velkaro
