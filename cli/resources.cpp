// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/resources.h"

#include "platform/atomic_file.h"
#include "platform/run_time_library.h"
#include "texts/utf16.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace velkaro::cli {

namespace {

// Finds the language file among a list of candidate folders and turns error messages into one
// stderr line plus an exit status. The folders are gathered first and then tried in order, and a
// file that is there but fails to load only moves the search on to the next one. Every folder
// string must end in a slash, because the file name is appended to it directly.
std::string withSlash(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

std::string nonEmptyEnv(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

} // namespace

std::string loadLanguageFile(LanguageFile& texts) {
    std::vector<std::string> candidates;
    if (const std::string env = nonEmptyEnv("VELKARO_RES_DIR"); !env.empty())
        candidates.push_back(withSlash(env));
    if (const std::string exe = executableFolder(); !exe.empty()) {
        // No slash is added here, so these paths rely on executableFolder() returning one at its
        // end.
        candidates.push_back(exe + "../res/");
        candidates.push_back(exe + "res/");
        candidates.push_back(exe + "../share/velkaro/res/"); // installed under a prefix
    }
    for (const std::string& folder : candidates) {
        const std::string path = folder + "lan.xml";
        if (isRegularFile(path) && texts.loadFile(path)) return path;
    }
    return {};
}

int fail(std::string_view message) {
    std::string line = "velkaro-cli: ";
    line += message;
    line += '\n';
    // Written by length, in one call for the whole line.
    std::fwrite(line.data(), 1, line.size(), stderr);
    return kExitFailure;
}

// Prints through fail() but drops its status 1, so that scripts can tell a wrong command line (2)
// from a failed command.
int usage(std::string_view message) {
    std::string line(message);
    line += " (see velkaro-cli --help)";
    (void)fail(line);
    return kExitUsage;
}

} // namespace velkaro::cli
