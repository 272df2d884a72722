// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the command line asks of the program, and how it tells a failed start.

#include <QString>

#include <string>

namespace velkaro {

// Exit codes: 0 a normal end, 1 the launch was handed to the running copy.
inline constexpr int kExitStartFailed = 2; // no resources, no window, no data folder
inline constexpr int kExitNoDisplay = 3;   // no X server (or XWayland) to show the window on

enum class StartMode {
    Shown,   // no argument
    Hidden,  // any other argument: in the tray
    Help,    // --help, -h: usage on standard output
    Version, // --version: the version on standard output
};

// --help and --version answer alone and touch no running copy; every other argument keeps its old
// meaning, "start in the tray", whatever it says.
StartMode startModeOf(int argc, char** argv);
std::string usageText(const char* program);

// Whether an X server answers on $DISPLAY (the program's windows need one, also under Wayland,
// where XWayland is that server). `why` says what is missing.
bool displayReachable(std::string& why);

// A failed start, told on standard error and to a desktop user, who sees no terminal: as a desktop
// notification when a notification service answers, else in a message box (when a display exists).
void tellStartFailure(const QString& message);

} // namespace velkaro
