// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Starting with the desktop is the user's own choice: the tray menu's "Start with the desktop"
// writes or removes the user's XDG autostart entry ($XDG_CONFIG_HOME/autostart/velkaro.desktop,
// by default under ~/.config), which starts the program in the tray.

#include <QString>

namespace velkaro {

// The user's autostart entry of the program.
QString autostartFile();
// Whether that entry starts the program (it exists and the desktop was not told to skip it).
bool autostartEnabled();
// Writes the entry (the installed share/velkaro/autostart/velkaro.desktop when there is one,
// else the same entry naming this executable) or removes it. On failure, `error` says why.
bool setAutostart(bool enabled, QString* error = nullptr);
// The entry written where no installed one exists: starts `executable` in the tray.
QString autostartEntry(const QString& executable);

} // namespace velkaro
