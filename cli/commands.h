// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command groups of velkaro-cli. Each returns the process exit status.

#include "cli/arguments.h"
#include "service/profile_view.h"
#include "texts/language_file.h"

namespace velkaro::cli {

struct Context {
    LanguageFile texts;
    KeyNamer keyName;
};

// commands_profiles.cpp
int runList(const Arguments& args, const Context& context);
int runShow(const Arguments& args, const Context& context);
int runMacros(const Arguments& args, const Context& context);
int runExport(const Arguments& args, const Context& context);
int runImport(const Arguments& args, const Context& context);
int runExportMacro(const Arguments& args, const Context& context);
int runImportMacro(const Arguments& args, const Context& context);

// commands_frames.cpp
int runFrames(const Arguments& args, const Context& context);
int runDecode(const Arguments& args, const Context& context);

// commands_device.cpp
int runStatus(const Arguments& args, const Context& context);
int runApply(const Arguments& args, const Context& context);

// commands_app_rules.cpp
int runAppRules(const Arguments& args, const Context& context);
int runAppRuleAdd(const Arguments& args, const Context& context);
int runAppRuleRemove(const Arguments& args, const Context& context);
int runAppSwitching(const Arguments& args, const Context& context);
int runAppDefault(const Arguments& args, const Context& context);

// help.cpp: a command's help, or the overview for any other name.
void printHelp(const std::string& name);

using Runner = int (*)(const Arguments&, const Context&);

// One command of velkaro-cli (command_table.cpp holds them all).
struct Command {
    const char* name;
    CommandShape shape;
    Runner run;       // null for help, which main answers itself
    const char* help; // what "velkaro-cli help NAME" prints
};

const Command* findCommand(const std::string& name);

} // namespace velkaro::cli
