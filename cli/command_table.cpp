// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/commands.h"

#include <limits>

namespace velkaro::cli {

namespace {

// Keeps the fixed list of commands and finds an entry by its name. An entry ties the command word
// to the shape checkShape compares with the parsed arguments, the function that runs it and its
// help text. The shape has to be checked before run is called, because runners such as
// runAppRuleAdd index the positionals without looking at their number. The help entry has no
// runner, so its caller must handle it without calling run.
constexpr size_t kMany = std::numeric_limits<size_t>::max();

// Every command once: its name, what it accepts, what runs it and its help.
constexpr Command kCommands[] = {
    {.name = "list",
     .shape = {.json = true},
     .run = runList,
     .help = "Usage: velkaro-cli list [--json]\n"
             "The profiles in list order, one per line; the current one starts with \"* \".\n"},
    {.name = "show",
     .shape = {.maxPositionals = 1, .json = true},
     .run = runShow,
     .help = "Usage: velkaro-cli show [NAME] [--json]\n"
             "Every setting of the profile NAME (default: the current one): DPI stages with colours and\n"
             "which are enabled, lighting, timers, key debounce, polling rate, sensor options and the\n"
             "18 buttons with their labels, shortcuts and macros.\n"},
    {.name = "macros",
     .shape = {.json = true},
     .run = runMacros,
     .help = "Usage: velkaro-cli macros [--json]\nThe macros in list order with their steps.\n"},
    {.name = "export",
     .shape = {.minPositionals = 2, .maxPositionals = 2},
     .run = runExport,
     .help = "Usage: velkaro-cli export NAME FILE.pro\n"
             "Writes the profile NAME to FILE.pro (32,996 bytes), replacing the file. Prints the name.\n"},
    {.name = "import",
     .shape = {.minPositionals = 1, .maxPositionals = 1},
     .run = runImport,
     .help = "Usage: velkaro-cli import FILE.pro\n"
             "Adds the profile of FILE.pro under a name made unique among the profiles; each of its\n"
             "macro buttons adds its macro to the macro list. Saved at once; the current profile stays\n"
             "the same. Prints the name the profile got.\n"},
    {.name = "export-macro",
     .shape = {.minPositionals = 2, .maxPositionals = 2},
     .run = runExportMacro,
     .help = "Usage: velkaro-cli export-macro NAME FILE.macro\n"
             "Writes the macro NAME to FILE.macro (240 bytes), replacing the file. Prints the name.\n"},
    {.name = "import-macro",
     .shape = {.minPositionals = 1, .maxPositionals = 1},
     .run = runImportMacro,
     .help = "Usage: velkaro-cli import-macro FILE.macro\n"
             "Adds the macro of FILE.macro under a name made unique among the macros, saved at once.\n"
             "Prints the name the macro got.\n"},
    {.name = "frames",
     .shape = {.link = true, .profile = true, .since = true},
     .run = runFrames,
     .help = "Usage: velkaro-cli frames [--link wired|4k|4kalt|2g4|ble] [--profile NAME] [--since FILE.pro]\n"
             "Prints every report an apply of the profile (default: the current one) would write on\n"
             "the link (default 4k), in order, one per line as lower-case hex bytes: for 4k and 4kalt\n"
             "the 65 bytes given to hid_write, for wired the 64 bytes given to WriteUSB, for 2g4 each\n"
             "feature report once, for ble the command bytes (the polling rate is not sent there).\n"
             "Without --since it is a full apply; with it only the groups that differ from that\n"
             "profile file. The profile is encoded as stored. Nothing is sent to any device.\n"},
    {.name = "decode",
     .shape = {.minPositionals = 1, .maxPositionals = kMany, .json = true, .link = true},
     .run = runDecode,
     .help = "Usage: velkaro-cli decode [--link wired|4k|4kalt|2g4|ble] [--json] HEX...\n"
             "What the program makes of one status report of the link (default 4k): for the receivers\n"
             "the report as read (03 91 ...), for wired the driver library's buffer, for ble the\n"
             "notification value (91 ...). Bytes may be given as \"03 91 40\", 03 91 40 or 039140.\n"},
    {.name = "status",
     .shape = {.json = true},
     .run = runStatus,
     .help = "Usage: velkaro-cli status [--json]\n"
             "Shows every link (the cable, the receivers and Bluetooth LE) and the battery. While the\n"
             "utility runs it answers; otherwise the command looks for the mouse (real, or simulated\n"
             "with VELKARO_SIMULATE) for up to 3 seconds.\n"
             "With --json a JSON object also when no mouse is online (exit status 1 then).\n"},
    {.name = "apply",
     .shape = {.maxPositionals = 1},
     .run = runApply,
     .help = "Usage: velkaro-cli apply [NAME]\n"
             "Makes NAME (default: the current profile) the current profile and sends all of it to the\n"
             "mouse, one progress line per command, then saves. Over the 2.4 GHz receiver a polling\n"
             "rate above 1000 Hz is lowered to 1000 Hz in the profile first, as the utility does.\n"
             "While the utility runs, it makes the apply (its page shows the profile).\n"},
    {.name = "app-rules",
     .shape = {.json = true},
     .run = runAppRules,
     .help = "Usage: velkaro-cli app-rules [--json]\n"
             "The profiles that follow the application in use: whether automatic switching is on, the\n"
             "profile for windows no rule matches, and the rules in order. A rule names an application\n"
             "by its X11 window class or instance, or its executable's file name, without regard to\n"
             "case; the first rule that matches the window in the foreground chooses its profile. A rule\n"
             "whose profile was deleted is kept, marked, and skipped.\n"},
    {.name = "app-rule-add",
     .shape = {.minPositionals = 2, .maxPositionals = 2},
     .run = runAppRuleAdd,
     .help = "Usage: velkaro-cli app-rule-add APPLICATION PROFILE\n"
             "Adds a rule at the end: windows of APPLICATION (a window class or instance, or an\n"
             "executable's file name) select PROFILE.\n"},
    {.name = "app-rule-remove",
     .shape = {.minPositionals = 1, .maxPositionals = 1},
     .run = runAppRuleRemove,
     .help = "Usage: velkaro-cli app-rule-remove NUMBER\nRemoves the rule of that number (as app-rules lists "
             "them).\n"},
    {.name = "app-switching",
     .shape = {.minPositionals = 1, .maxPositionals = 1},
     .run = runAppSwitching,
     .help = "Usage: velkaro-cli app-switching on|off\n"
             "Turns automatic switching by the application in use on or off. It needs a window manager\n"
             "that tells the foreground window (_NET_ACTIVE_WINDOW); native Wayland windows cannot be\n"
             "seen, where a compositor script may call the utility's SelectProfile on the session bus.\n"},
    {.name = "app-default",
     .shape = {.maxPositionals = 1},
     .run = runAppDefault,
     .help = "Usage: velkaro-cli app-default [PROFILE]\n"
             "The profile for windows no rule matches; without PROFILE the current profile stays.\n"},
    {.name = "help",
     .shape = {.maxPositionals = 1},
     .run = nullptr,
     .help = "Usage: velkaro-cli help [COMMAND]\n"},
};

} // namespace

// Matches the whole name with regard to case: "app-rule" and "List" find nothing, even though
// app-rules and list exist. The pointer leads into the constant table, so it stays valid for the
// whole run and must not be freed.
const Command* findCommand(const std::string& name) {
    // The loop variable has to be a reference, because its address is returned; a copy would be
    // gone after the return. The search goes from the top and stops at the first match, so a
    // second entry with the same name would never be reached. Comparing a std::string with the
    // entry's char pointer compares the text, not the addresses.
    for (const Command& command : kCommands)
        if (name == command.name) return &command;
    // An empty command word, as left by a command line with options only, also ends here, since no
    // entry has an empty name. Callers have to test for null before they read the shape, the
    // runner or the help.
    return nullptr;
}

} // namespace velkaro::cli
