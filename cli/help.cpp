// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/commands.h"
#include "cli/output.h"

namespace velkaro::cli {

namespace {

// Prints help on stdout: the text of one command when findCommand knows the name, else the general
// text below. main decides beforehand which names may get here, so nothing in this code reports an
// error or sets an exit status. The general text is a raw string whose line breaks and columns
// come out exactly as typed; a closing parenthesis directly followed by a double quote would end
// it early, which matters for lines that quote words.
constexpr const char* kOverview = R"(Usage: velkaro-cli COMMAND [ARGUMENTS] [OPTIONS]

Works on the profiles and macros of the Velkaro utility (the same data folder; VELKARO_DATA_DIR
chooses another) and on the mouse itself. Profile and macro names match without regard to case;
"#3" names the third one in the list when no name is "#3".
While the utility runs (on the session bus, with the same data folder) every command goes through
it: reading commands see what it has not saved yet, writing commands are made by it and its page
shows them. Otherwise the commands work on the files themselves, one writing command at a time.

Reading (they change nothing in the data folder):
  list [--json]                   the profiles in order; the current one is marked with "*"
  show [NAME] [--json]            every setting of a profile (default: the current one)
  macros [--json]                 the macros and their steps
  export NAME FILE.pro            writes a profile to a file of its own
  export-macro NAME FILE.macro    writes a macro to a file of its own
  frames [--link L] [--profile NAME] [--since FILE.pro]
                                  prints every report an apply would write on link L, one per line
                                  in hex; with --since only what changed against that profile file
  decode [--link L] [--json] HEX...
                                  what the program makes of one status report of link L
  status [--json]                 the links and the battery

Writing:
  import FILE.pro                 adds the file's profile (and its macros); prints the name it got
  import-macro FILE.macro         adds the file's macro; prints the name it got
  apply [NAME]                    makes NAME (default: the current profile) current and sends all
                                  of it to the mouse, then saves

Application profiles (the profile follows the window in the foreground):
  app-rules [--json]              the switch, the default profile and the rules
  app-rule-add APPLICATION PROFILE
                                  windows of APPLICATION (class, instance or executable) select PROFILE
  app-rule-remove NUMBER          removes a rule
  app-switching on|off            turns automatic switching on or off
  app-default [PROFILE]           the profile when no rule matches (none: keep the current one)

Links (L): wired, 4k (default), 4kalt, 2g4, ble.

Environment: VELKARO_DATA_DIR (data folder), VELKARO_RES_DIR (folder of lan.xml),
VELKARO_SIMULATE (use the simulated mouse instead of a real one, comma-separated: 2g4, 4k, 4kalt
for the receivers, ble for the mouse over Bluetooth LE, wired for the mouse on its cable; none:
simulated, nothing plugged in),
VELKARO_SIM_FAST (with the simulated mouse only: shorten the pauses between commands),
VELKARO_KEYBOARD_LAYOUT (layout for key names).

Exit status: 0 on success, 1 when the command failed, 2 for a wrong command line.
"velkaro-cli help COMMAND" or "velkaro-cli COMMAND --help" (-h) shows one command;
"velkaro-cli --version" prints the version.
)";

} // namespace

// An unknown name is not refused but gets the general text, so a caller that wants an error must
// look the name up first. main does so for "help NAME"; for "NAME --help" it has already found the
// command before it calls.
void printHelp(const std::string& name) {
    // main passes an empty name for a bare "help" or "--help", which leads to the general text as
    // long as no command has an empty name.
    const Command* command = findCommand(name);
    // print adds no newline, so each text has to end with its own, as kOverview does.
    print(command != nullptr ? command->help : kOverview);
}

} // namespace velkaro::cli
