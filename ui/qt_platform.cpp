// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt_platform.h"

#include <cstdlib>
#include <cstring>

namespace velkaro::ui {

namespace {
// Settles the Qt platform through the environment: a command-line choice comes first, then a
// non-empty variable, else xcb is set here, and this flag lets forgetDefaultPlatform remove only
// that value.
bool platformWasSet = false;
}

const char* chooseDefaultPlatform(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i] == nullptr) continue;
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return (i + 1 < argc && argv[i + 1]) ? argv[i + 1] : "";
    }
    const char* chosen = std::getenv("QT_QPA_PLATFORM");
    if (chosen != nullptr && *chosen != '\0') return chosen;
    // The variable may exist but be empty, so overwriting is switched on.
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    platformWasSet = true;
    return "xcb";
}

void forgetDefaultPlatform() {
    if (platformWasSet) unsetenv("QT_QPA_PLATFORM");
    platformWasSet = false;
}

} // namespace velkaro::ui
