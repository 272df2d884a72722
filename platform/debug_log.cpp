// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/debug_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace velkaro {

bool debugEnabled() {
    static const bool enabled = [] {
        const char* value = std::getenv("VELKARO_DEBUG");
        return value != nullptr && *value != '\0' && *value != '0';
    }();
    return enabled;
}

void debugLine(const char* format, ...) {
    if (!debugEnabled()) return;
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // One write per line, so lines from the reader threads and the worker never interleave.
    std::fprintf(stderr, "velkaro: %s\n", line);
}

void debugLog(const std::string& line) {
    debugLine("%s", line.c_str());
}

} // namespace velkaro
