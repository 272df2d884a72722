// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/arguments.h"

#include <limits>

namespace velkaro::cli {

namespace {

// "--name=value" or "--name value"; false when the value is missing.
bool takeValue(const std::vector<std::string>& argv, size_t& i, const std::string& name,
               std::optional<std::string>& out, std::string& error) {
    const std::string& arg = argv[i];
    // The '=' must follow the name directly. "--link=4k" gives "4k", and "--link=" gives a value
    // that is present but empty, which is not an error.
    if (arg.size() > name.size() && arg.compare(0, name.size(), name) == 0 && arg[name.size()] == '=') {
        out = arg.substr(name.size() + 1);
        return true;
    }
    if (i + 1 >= argv.size()) {
        error = "option " + name + " needs a value";
        return false;
    }
    // Moves the caller's index on to the value, so that the loop in parseArguments does not read
    // it again as a word. The value is taken whatever it looks like, even with a leading dash.
    out = argv[++i];
    return true;
}

// Asking for the end of the word or '=' after the name keeps "--linked" from passing as "--link";
// it ends as an unknown option.
bool isOption(const std::string& arg, const std::string& name) {
    return arg == name ||
           (arg.size() > name.size() && arg.compare(0, name.size(), name) == 0 && arg[name.size()] == '=');
}

} // namespace

// Stops at the first error with ok still false; args then holds only what came before it and must
// not be used.
ParseResult parseArguments(const std::vector<std::string>& argv) {
    ParseResult result;
    Arguments& args = result.args;
    bool optionsEnded = false;
    for (size_t i = 0; i < argv.size(); ++i) {
        const std::string& arg = argv[i];
        // A single "-" is an ordinary word, and so is everything after "--".
        const bool looksLikeOption = !optionsEnded && arg.size() > 1 && arg[0] == '-';
        if (!looksLikeOption) {
            // The first word becomes the command wherever it stands, so options may come before
            // it.
            if (args.command.empty())
                args.command = arg;
            else
                args.positionals.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--json") {
            args.json = true;
        } else if (arg == "--help" || arg == "-h") {
            args.help = true;
        } else if (arg == "--version") {
            args.version = true;
        } else if (isOption(arg, "--link")) {
            if (!takeValue(argv, i, "--link", args.link, result.error)) return result;
        } else if (isOption(arg, "--profile")) {
            if (!takeValue(argv, i, "--profile", args.profile, result.error)) return result;
        } else if (isOption(arg, "--since")) {
            if (!takeValue(argv, i, "--since", args.since, result.error)) return result;
        } else {
            result.error = "unknown option " + arg;
            return result;
        }
    }
    result.ok = true;
    return result;
}

// Reports the first mismatch only, options before counts: a stray --json is named even when an
// argument is missing too.
std::string checkShape(const std::string& command, const CommandShape& shape, const Arguments& args) {
    if (args.json && !shape.json) return command + " has no --json output (see --help)";
    if (args.link && !shape.link) return command + " takes no --link (see --help)";
    if (args.profile && !shape.profile) return command + " takes no --profile (see --help)";
    if (args.since && !shape.since) return command + " takes no --since (see --help)";
    if (args.positionals.size() < shape.minPositionals) return command + ": missing argument (see --help)";
    if (args.positionals.size() > shape.maxPositionals) return command + ": too many arguments (see --help)";
    return {};
}

} // namespace velkaro::cli
