// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The desktop's own mouse settings, which "ms_2_btn_mouse_attribute" opens: the tool of the running
// desktop first, then any other that is installed.

#include <QString>
#include <QStringList>

#include <vector>

namespace velkaro {

struct MouseSettingsTool {
    QString program;
    QStringList arguments;
};

// The tools to try, in order, for the desktops named in $XDG_CURRENT_DESKTOP (a colon-separated
// list such as "ubuntu:GNOME"): those of the named desktops first, then the rest.
std::vector<MouseSettingsTool> mouseSettingsTools(const QString& currentDesktop);

// Starts the first tool found on the PATH, in the user's environment. False when none is installed.
bool openDesktopMouseSettings();

} // namespace velkaro
