// SPDX-License-Identifier: GPL-3.0-or-later
// app-rules, app-rule-add, app-rule-remove, app-switching and app-default: the profiles that follow
// the application in use. Through the running utility when it runs, else on its rules file under
// the data folder's lock.

#include "cli/commands.h"
#include "cli/output.h"
#include "cli/program_link.h"
#include "cli/resources.h"
#include "cli/store_access.h"
#include "profiles/app_rules.h"
#include "profiles/data_folder.h"
#include "profiles/unique_names.h"
#include "texts/utf16.h"

#include <charconv>
#include <functional>

namespace velkaro::cli {

namespace {

// Shows and changes the rules that choose a profile by application. Each command first looks for
// the running utility with ProgramLink::find and, if there is one, hands it the request and
// reports its error. Otherwise it works on the rules file: runAppRules only loads it, while the
// changing commands pass a callback to changeRulesHere, which loads, changes and saves within one
// write session. A callback that returns false with an error leaves the file unwritten. Broken
// flags run parallel to the rules, one for each position, and mark rules whose profile no longer
// exists.
std::vector<bool> brokenRules(const AppRules& rules, const TextLookup& texts) {
    const StoreSnapshot snapshot = readStores(texts);
    std::vector<bool> broken;
    for (const AppRule& rule : rules.rules)
        broken.push_back(!findNamePosition(snapshot.profiles, rule.profile).has_value());
    return broken;
}

// A change of the rules made here: the utility's lock, the file, the change, the file again.
int changeRulesHere(const Context& context, const std::function<bool(AppRules&, std::string&)>& change) {
    std::string error;
    // The session lives until the function returns, so loading, changing and saving all happen
    // under it; ending it sooner would let another writer in between the load and the save.
    std::optional<WriteSession> session = WriteSession::begin(error);
    if (!session) return fail(error);
    const std::string folder = dataFolder();
    const AppRulesLoad load = loadAppRules(folder);
    // Here fail only reports: its result is dropped, and the change goes on with the rules the
    // load returned.
    if (load.keptDamagedFile)
        fail("the rules file was unusable (" + load.problem + "); kept as " + load.damagedFilePath);
    AppRules rules = load.rules;
    (void)context;
    // A refused change returns before the save, so the file stays as it was.
    if (!change(rules, error)) return fail(error);
    if (const std::string problem = saveAppRules(folder, rules); !problem.empty())
        return fail("cannot write " + appRulesPath(folder) + ": " + printable(problem));
    return 0;
}

// Stored names are UTF-16, so the UTF-8 word from the command line is converted before the
// comparison.
std::optional<size_t> existingProfile(const StoreSnapshot& snapshot, const std::string& name) {
    return findNamePosition(snapshot.profiles, utf8ToUtf16(name));
}

} // namespace

int runAppRules(const Arguments& args, const Context& context) {
    AppRules rules;
    std::vector<bool> broken;
    if (std::unique_ptr<ProgramLink> program = ProgramLink::find(locateDataFolder())) {
        std::string error;
        if (!program->appRules(rules, broken, error)) return fail(printable(error));
    } else {
        const AppRulesLoad load = loadAppRules(locateDataFolder(), true);
        // Also just a message: the listing continues and the command still returns 0.
        if (!load.problem.empty()) fail("the rules file is unusable (" + load.problem + "); showing none");
        rules = load.rules;
        // The utility sends the broken flags along with its rules; for rules from the file they
        // are worked out against the stored profiles.
        broken = brokenRules(rules, context.texts);
    }
    if (args.json) {
        JsonWriter json;
        // The key "default" is written without a value, so exactly one value has to follow: null
        // when the current profile is kept, else the profile's name.
        json.beginObject().member("switching", rules.enabled).key("default");
        if (rules.keepCurrent)
            json.null();
        else
            json.value(std::u16string_view(rules.defaultProfile));
        json.key("rules").beginArray();
        // Reading vector<bool> gives a proxy object, which bool() turns into a plain value for the
        // writer.
        for (size_t i = 0; i < rules.rules.size(); ++i)
            json.beginObject()
                .member("application", std::u16string_view(rules.rules[i].application))
                .member("profile", std::u16string_view(rules.rules[i].profile))
                .member("broken", bool(broken[i]))
                .endObject();
        json.endArray().endObject();
        print(json.str());
        return 0;
    }
    std::string out = std::string("automatic switching: ") + (rules.enabled ? "on" : "off") + "\n";
    out += "default: " +
           (rules.keepCurrent ? std::string("keep the current profile") : lineText(rules.defaultProfile)) +
           "\n";
    for (size_t i = 0; i < rules.rules.size(); ++i) {
        // Numbers start at 1 and are the ones app-rule-remove takes: the rule at index 0 is
        // printed as "1.".
        out += std::to_string(i + 1) + ". " + lineText(rules.rules[i].application) + " -> " +
               lineText(rules.rules[i].profile);
        if (broken[i]) out += "  (no such profile: skipped)";
        out += '\n';
    }
    print(out);
    return 0;
}

int runAppRuleAdd(const Arguments& args, const Context& context) {
    // Both positionals exist because the command's shape asks for exactly two.
    const std::string& application = args.positionals[0];
    const std::string& profile = args.positionals[1];
    if (std::unique_ptr<ProgramLink> program = ProgramLink::find(locateDataFolder())) {
        std::string error;
        if (!program->addAppRule(application, profile, error)) return fail(printable(error));
        return 0;
    }
    const StoreSnapshot snapshot = readStores(context.texts);
    const std::optional<size_t> found = existingProfile(snapshot, profile);
    if (!found) return fail("no profile named \"" + printable(profile) + "\"");
    const std::u16string app = utf8ToUtf16(application);
    // The size counts UTF-16 units, so a character outside the basic plane, such as an emoji,
    // counts as two.
    if (app.empty() || app.size() > kAppNameMax)
        return fail("an application is named by 1 to 255 characters");
    // The rule gets the name as the profile stores it, not as it was typed.
    const std::u16string name(fieldText(snapshot.profiles[*found].name));
    return changeRulesHere(context, [&](AppRules& rules, std::string& error) {
        // Tested inside the callback because the number of rules is known only once the file is
        // loaded under the session.
        if (rules.rules.size() >= kAppRulesMax) {
            error = "no more than " + std::to_string(kAppRulesMax) + " rules";
            return false;
        }
        // A new rule goes last and, as the first match wins, gives way to every rule before it.
        rules.rules.push_back({app, name});
        return true;
    });
}

int runAppRuleRemove(const Arguments& args, const Context& context) {
    const std::string& text = args.positionals[0];
    unsigned number = 0;
    // The whole word has to be a number: "2x" stops before its end, "-1" and "+1" do not parse,
    // and a value too large for unsigned sets ec. Refusing 0 keeps number - 1 from wrapping
    // around.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (ec != std::errc() || end != text.data() + text.size() || number == 0)
        return fail("\"" + printable(text) + "\" is not a rule number (1, 2, ...)");
    if (std::unique_ptr<ProgramLink> program = ProgramLink::find(locateDataFolder())) {
        std::string error;
        if (!program->removeAppRule(number - 1, error)) return fail(printable(error));
        return 0;
    }
    return changeRulesHere(context, [&](AppRules& rules, std::string& error) {
        // The upper bound can be tested only against the loaded rules. With three rules, 3 erases
        // index 2 and 4 is refused; the rules after the erased one move up by one number.
        if (number > rules.rules.size()) {
            error = "no rule number " + std::to_string(number);
            return false;
        }
        rules.rules.erase(rules.rules.begin() + std::ptrdiff_t(number - 1));
        return true;
    });
}

int runAppSwitching(const Arguments& args, const Context& context) {
    const std::string& word = args.positionals[0];
    // Checked before the utility is looked for, so a wrong word gets the same answer whether or
    // not it runs. Only lower case is accepted.
    if (word != "on" && word != "off") return fail("say on or off, not \"" + printable(word) + "\"");
    const bool on = word == "on";
    if (std::unique_ptr<ProgramLink> program = ProgramLink::find(locateDataFolder())) {
        std::string error;
        if (!program->setAppSwitching(on, error)) return fail(printable(error));
        return 0;
    }
    return changeRulesHere(context, [&](AppRules& rules, std::string&) {
        rules.enabled = on;
        return true;
    });
}

int runAppDefault(const Arguments& args, const Context& context) {
    // A missing argument becomes an empty name, which the utility is given as it is and which the
    // path below takes as keeping the current profile.
    const std::string name = args.positionals.empty() ? std::string() : args.positionals[0];
    if (std::unique_ptr<ProgramLink> program = ProgramLink::find(locateDataFolder())) {
        std::string error;
        if (!program->setDefaultProfile(name, error)) return fail(printable(error));
        return 0;
    }
    std::u16string chosen;
    if (!name.empty()) {
        const StoreSnapshot snapshot = readStores(context.texts);
        const std::optional<size_t> found = existingProfile(snapshot, name);
        if (!found) return fail("no profile named \"" + printable(name) + "\"");
        chosen = std::u16string(fieldText(snapshot.profiles[*found].name));
    }
    return changeRulesHere(context, [&](AppRules& rules, std::string&) {
        // Both fields change together: without a name keepCurrent is true and the old default is
        // cleared; with one keepCurrent is false and the stored name is set.
        rules.keepCurrent = chosen.empty();
        rules.defaultProfile = chosen;
        return true;
    });
}

} // namespace velkaro::cli
