// SPDX-License-Identifier: GPL-3.0-or-later
// velkaro-cli: the profiles, macros and mouse of the Velkaro utility from the command line.

#include "cli/commands.h"
#include "cli/output.h"
#include "cli/resources.h"
#include "keys/key_names.h"
#include "platform/xkb_keyboard_layout.h"
#include "velkaro_version.h"

#include <memory>
#include <string>
#include <vector>

using namespace velkaro;
using namespace velkaro::cli;

// Parses the words, answers --version and help itself, and hands everything else to the run
// function of the command found. Each check has its own return, and those for a wrong command line
// return kExitUsage before the Context exists, so such a line never loads the language file or
// asks for the keyboard layout.
int main(int argc, char** argv) {
    const std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
    const ParseResult parsed = parseArguments(words);
    if (!parsed.ok) {
        fail(parsed.error + " (see velkaro-cli --help)");
        return kExitUsage;
    }
    const Arguments& args = parsed.args;
    if (args.version) {
        if (!args.command.empty() || args.help) {
            fail("--version stands alone (see velkaro-cli --help)");
            return kExitUsage;
        }
        print(std::string("velkaro-cli ") + kVersion + "\n");
        return 0;
    }
    if (args.command.empty() || args.command == "help") {
        if (args.command.empty() && !args.help) {
            fail("no command given (see velkaro-cli --help)");
            return kExitUsage;
        }
        if (args.positionals.size() > 1) {
            fail("help: too many arguments (see velkaro-cli --help)");
            return kExitUsage;
        }
        const std::string topic = args.positionals.empty() ? std::string() : args.positionals[0];
        // Needed because printHelp would answer an unknown topic with the general text and main
        // would then return 0.
        if (!topic.empty() && findCommand(topic) == nullptr) {
            fail("help: unknown command \"" + printable(topic) + "\" (see velkaro-cli --help)");
            return kExitUsage;
        }
        printHelp(topic);
        return 0;
    }
    const Command* command = findCommand(args.command);
    if (command == nullptr || command->run == nullptr) {
        fail("unknown command \"" + printable(args.command) + "\" (see velkaro-cli --help)");
        return kExitUsage;
    }
    // Comes before checkShape, so "NAME --help" shows the help even when the other arguments would
    // not pass that check.
    if (args.help) {
        printHelp(args.command);
        return 0;
    }
    if (const std::string problem = checkShape(command->name, command->shape, args); !problem.empty()) {
        fail(problem);
        return kExitUsage;
    }

    Context context;
    (void)loadLanguageFile(context.texts);
    // Asking the X server for its layout costs time, so only commands that name keys do it.
    auto layout = std::make_shared<std::shared_ptr<const KeyboardLayout>>();
    // The outer shared_ptr is one slot that copies of this function share, so the layout is made
    // when the first key is named and then reused. texts is held by reference, so the function
    // must not outlive context.
    context.keyName = [layout, &texts = context.texts](uint8_t code) {
        if (!*layout) *layout = makeKeyboardLayoutFromEnvironment();
        return keyNameFromUsage(code, **layout, texts);
    };

    return command->run(args, context);
}
