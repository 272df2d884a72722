#pragma once
// The command groups of velkaro-cli. Each returns the process exit status.

#include "cli/arguments.h"
#include "cli/profile_view.h"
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

// help.cpp
void printHelp(const std::string& command);

} // namespace velkaro::cli
