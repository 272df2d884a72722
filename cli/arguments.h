// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command line of velkaro-cli: one command word, its positional arguments and a few options.
// Parsing is bounded and never interprets user text beyond comparing it with the option names.

#include <optional>
#include <string>
#include <vector>

namespace velkaro::cli {

struct Arguments {
    std::string command;
    std::vector<std::string> positionals;
    bool json = false;
    bool help = false;
    bool version = false;
    std::optional<std::string> link;
    std::optional<std::string> profile;
    std::optional<std::string> since;
};

struct ParseResult {
    bool ok = false;
    std::string error; // one line, without the program name
    Arguments args;
};

ParseResult parseArguments(const std::vector<std::string>& argv);

// What a command accepts; checked after parsing so that a stray option is an error instead of
// being silently ignored.
struct CommandShape {
    size_t minPositionals = 0;
    size_t maxPositionals = 0;
    bool json = false;
    bool link = false;
    bool profile = false;
    bool since = false;
};

// Empty when the arguments fit the shape of the named command, else the error line.
std::string checkShape(const std::string& command, const CommandShape& shape, const Arguments& args);

} // namespace velkaro::cli
