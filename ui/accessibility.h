// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a screen reader learns of the controls the layer draws itself: buttons, options, check
// boxes and section headers with their roles and states, progress bars with their values.

namespace velkaro::ui {

// Installs the layer's accessibility factory once; later calls do nothing.
void installControlAccessibility();

} // namespace velkaro::ui
