// SPDX-License-Identifier: GPL-3.0-or-later
#include "page/mouse_settings.h"

#include "platform/debug_log.h"

#include <QProcess>
#include <QStandardPaths>

namespace velkaro {

namespace {

struct DesktopTool {
    const char* desktop; // as XDG_CURRENT_DESKTOP names it, upper case
    const char* program;
    const char* argument; // null: none
};

// In the fallback order for a desktop that names none of these.
constexpr DesktopTool kTools[] = {
    {"GNOME", "gnome-control-center", "mouse"},  {"UNITY", "gnome-control-center", "mouse"},
    {"BUDGIE", "gnome-control-center", "mouse"}, {"KDE", "systemsettings", "kcm_mouse"},
    {"KDE", "kcmshell6", "kcm_mouse"},           {"KDE", "kcmshell5", "mouse"},
    {"XFCE", "xfce4-mouse-settings", nullptr},   {"X-CINNAMON", "cinnamon-settings", "mouse"},
    {"CINNAMON", "cinnamon-settings", "mouse"},  {"MATE", "mate-mouse-properties", nullptr},
    {"LXQT", "lxqt-config-input", nullptr},      {"LXDE", "lxinput", nullptr},
};

MouseSettingsTool toolOf(const DesktopTool& t) {
    MouseSettingsTool tool{QString::fromLatin1(t.program), {}};
    if (t.argument) tool.arguments << QString::fromLatin1(t.argument);
    return tool;
}

} // namespace

std::vector<MouseSettingsTool> mouseSettingsTools(const QString& currentDesktop) {
    std::vector<MouseSettingsTool> tools;
    std::vector<bool> taken(std::size(kTools), false);
    auto add = [&](size_t i) {
        for (const MouseSettingsTool& t : tools)
            if (t.program == QLatin1String(kTools[i].program)) return;
        tools.push_back(toolOf(kTools[i]));
    };
    for (const QString& name : currentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        for (size_t i = 0; i < std::size(kTools); ++i)
            if (name.trimmed().compare(QLatin1String(kTools[i].desktop), Qt::CaseInsensitive) == 0) add(i);
    for (size_t i = 0; i < std::size(kTools); ++i)
        add(i);
    return tools;
}

bool openDesktopMouseSettings() {
    for (const MouseSettingsTool& tool : mouseSettingsTools(qEnvironmentVariable("XDG_CURRENT_DESKTOP"))) {
        const QString program = QStandardPaths::findExecutable(tool.program);
        if (program.isEmpty()) continue;
        // Started in the environment the program was given (the platform it chose for itself is
        // no longer in it), detached, so it outlives this program.
        if (QProcess::startDetached(program, tool.arguments)) return true;
        debugLog("could not start " + program.toStdString());
    }
    return false;
}

} // namespace velkaro
