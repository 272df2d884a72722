// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The windows are placed at screen points, read the keyboard layout and hook input, which only X11
// allows, so the program asks Qt for xcb (also under XWayland) unless the user chose a platform.
// Call before the QApplication is constructed.

namespace velkaro::ui {

// Returns the platform that will be used: the user's (QT_QPA_PLATFORM or -platform), else "xcb".
const char* chooseDefaultPlatform(int argc, char** argv);
// Once the QApplication exists: takes back the QT_QPA_PLATFORM that chooseDefaultPlatform set, so
// the programs this one starts (the desktop's mouse settings) run on the user's own platform.
void forgetDefaultPlatform();

} // namespace velkaro::ui
