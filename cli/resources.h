// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What every command needs from its surroundings: the language file and the one-line error report.

#include "service/plain_text.h"
#include "texts/language_file.h"

#include <string>
#include <string_view>

namespace velkaro::cli {

// Loads lan.xml from the first of: $VELKARO_RES_DIR, <exe>/../res, <exe>/res (in the build tree a
// link to the source tree's), <exe>/../share/velkaro/res (installed). Returns the path used, empty when none
// could be read (the keys then stand for their texts).
std::string loadLanguageFile(LanguageFile& texts);

// Prints "velkaro-cli: <message>" on stderr and returns the exit status of a failed command.
int fail(std::string_view message);
// The same line for a wrong command line (a value no command takes, bytes that are not hex), with
// the pointer to the help; returns the exit status of a wrong command line.
int usage(std::string_view message);

inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

} // namespace velkaro::cli
