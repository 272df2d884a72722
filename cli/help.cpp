#include "cli/commands.h"
#include "cli/output.h"

namespace velkaro::cli {

namespace {

constexpr const char* kOverview = R"(Usage: velkaro-cli COMMAND [ARGUMENTS] [OPTIONS]

Works on the profiles and macros of the Velkaro utility (the same data folder; VELKARO_DATA_DIR
chooses another) and on the mouse itself. Profile and macro names match without regard to case.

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
  status [--json]                 looks for the mouse on the receivers: links and battery

Writing (they refuse while the utility runs):
  import FILE.pro                 adds the file's profile (and its macros); prints the name it got
  import-macro FILE.macro         adds the file's macro; prints the name it got
  apply [NAME]                    makes NAME (default: the current profile) current and sends all
                                  of it to the mouse, then saves

Links (L): wired, 4k (default), 4kalt, 2g4, ble.

Environment: VELKARO_DATA_DIR (data folder), VELKARO_RES_DIR (folder of lan.xml),
VELKARO_SIMULATE (use the simulated mouse: 2g4, 4k, 4kalt, comma-separated),
VELKARO_SIM_FAST (with the simulated mouse only: shorten the pauses between commands),
VELKARO_KEYBOARD_LAYOUT (layout for key names).

Exit status: 0 on success, 1 when the command failed, 2 for a wrong command line.
"velkaro-cli help COMMAND" or "velkaro-cli COMMAND --help" shows one command.
)";

struct CommandHelp {
    const char* name;
    const char* text;
};

constexpr CommandHelp kCommandHelp[] = {
    {"list", "Usage: velkaro-cli list [--json]\n"
             "The profiles in list order, one per line; the current one starts with \"* \".\n"},
    {"show", "Usage: velkaro-cli show [NAME] [--json]\n"
             "Every setting of the profile NAME (default: the current one): DPI stages with colours and\n"
             "which are enabled, lighting, timers, key debounce, polling rate, sensor options and the\n"
             "18 buttons with their labels, shortcuts and macros.\n"},
    {"macros", "Usage: velkaro-cli macros [--json]\nThe macros in list order with their steps.\n"},
    {"export", "Usage: velkaro-cli export NAME FILE.pro\n"
               "Writes the profile NAME to FILE.pro (32,996 bytes), replacing the file. Prints the name.\n"},
    {"import", "Usage: velkaro-cli import FILE.pro\n"
               "Adds the profile of FILE.pro under a name made unique among the profiles; each of its\n"
               "macro buttons adds its macro to the macro list. Saved at once; the current profile stays\n"
               "the same. Prints the name the profile got.\n"},
    {"export-macro",
     "Usage: velkaro-cli export-macro NAME FILE.macro\n"
     "Writes the macro NAME to FILE.macro (240 bytes), replacing the file. Prints the name.\n"},
    {"import-macro",
     "Usage: velkaro-cli import-macro FILE.macro\n"
     "Adds the macro of FILE.macro under a name made unique among the macros, saved at once.\n"
     "Prints the name the macro got.\n"},
    {"frames",
     "Usage: velkaro-cli frames [--link wired|4k|4kalt|2g4|ble] [--profile NAME] [--since FILE.pro]\n"
     "Prints every report an apply of the profile (default: the current one) would write on\n"
     "the link (default 4k), in order, one per line as lower-case hex bytes: for 4k and 4kalt\n"
     "the 65 bytes given to hid_write, for wired the 64 bytes given to WriteUSB, for 2g4 each\n"
     "feature report once, for ble the command bytes (the polling rate is not sent there).\n"
     "Without --since it is a full apply; with it only the groups that differ from that\n"
     "profile file. The profile is encoded as stored. Nothing is sent to any device.\n"},
    {"decode", "Usage: velkaro-cli decode [--link wired|4k|4kalt|2g4|ble] [--json] HEX...\n"
               "What the program makes of one status report of the link (default 4k): for the receivers\n"
               "the report as read (03 91 ...), for wired the driver library's buffer, for ble the\n"
               "notification value (91 ...). Bytes may be given as \"03 91 40\", 03 91 40 or 039140.\n"},
    {"status", "Usage: velkaro-cli status [--json]\n"
               "Looks for the mouse on the 2.4 GHz and 4K receivers (real, or simulated with\n"
               "VELKARO_SIMULATE) for up to 3 seconds and shows the links and the battery.\n"},
    {"apply", "Usage: velkaro-cli apply [NAME]\n"
              "Makes NAME (default: the current profile) the current profile and sends all of it to the\n"
              "mouse, one progress line per command, then saves. Over the 2.4 GHz receiver a polling\n"
              "rate above 1000 Hz is lowered to 1000 Hz in the profile first, as the utility does.\n"
              "Refused while the utility runs.\n"},
    {"help", "Usage: velkaro-cli help [COMMAND]\n"},
};

} // namespace

void printHelp(const std::string& command) {
    for (const CommandHelp& entry : kCommandHelp) {
        if (command == entry.name) {
            print(entry.text);
            return;
        }
    }
    print(kOverview);
}

} // namespace velkaro::cli
