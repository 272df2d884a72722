// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Diagnostic lines for whoever looks into a real device: silent unless VELKARO_DEBUG is set, then
// one line per call on standard error. They carry no behaviour.

#include <string>

namespace velkaro {

bool debugEnabled();
void debugLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
// One line of text as it is.
void debugLog(const std::string& line);

} // namespace velkaro
