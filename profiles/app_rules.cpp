// SPDX-License-Identifier: GPL-3.0-or-later
#include "profiles/app_rules.h"

#include "platform/atomic_file.h"
#include "profiles/data_folder.h"
#include "texts/utf16.h"

#include <cstring>

namespace velkaro {

namespace {

// Written by serializeAppRules and compared exactly by parseAppRules. Changing it makes existing
// files fail to load.
constexpr std::string_view kHeader = "velkaro app profiles 1";

// The parser splits on raw line breaks and tabs, so neither may appear in a written name. Going
// byte by byte is enough, because the bytes of a multi-byte UTF-8 character are all 0x80 or above
// and cannot look like one of these.
std::string escaped(std::u16string_view name) {
    std::string out;
    for (const char c : utf16ToUtf8(name)) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

// Undoes escaped(); empty when an escape is unknown, the text is not UTF-8 or the name too long.
std::optional<std::u16string> unescaped(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            // The cast matters where char is signed: bytes of non-ASCII characters would be
            // negative and be refused as control characters.
            if (static_cast<unsigned char>(text[i]) < 0x20) return std::nullopt;
            out += text[i];
            continue;
        }
        // Steps onto the character after the backslash; a backslash at the very end has none and
        // is refused.
        if (++i >= text.size()) return std::nullopt;
        switch (text[i]) {
        case '\\':
            out += '\\';
            break;
        case 't':
            out += '\t';
            break;
        case 'n':
            out += '\n';
            break;
        default:
            return std::nullopt;
        }
    }
    std::u16string name = utf8ToUtf16(out);
    // A replacement character is taken as the sign of bytes that did not decode. The length is
    // counted in UTF-16 code units after decoding, not in bytes of the file.
    if (name.find(u'\uFFFD') != std::u16string::npos || name.size() > kAppNameMax) return std::nullopt;
    return name;
}

// Returns false just to be an expression: parseAppRules puts it before a comma, drops the value
// and returns nullopt.
bool fail(std::string& problem, size_t line, const std::string& why) {
    problem = "line " + std::to_string(line) + ": " + why;
    return false;
}

} // namespace

// No separator is added, so a non-empty dataFolder has to end with its own.
std::string appRulesPath(const std::string& dataFolder) {
    return dataFolder + kStoreSubfolder + "app_profiles.txt";
}

std::string serializeAppRules(const AppRules& rules) {
    std::string out(kHeader);
    out += "\nswitch ";
    out += rules.enabled ? "on" : "off";
    out += "\ndefault";
    // With keepCurrent set, the word "default" stands alone and whatever defaultProfile holds is
    // not saved.
    if (!rules.keepCurrent) out += " " + escaped(rules.defaultProfile);
    out += '\n';
    // The order of the rules is kept, because profileForWindow lets an earlier rule win.
    for (const AppRule& rule : rules.rules)
        out += "rule " + escaped(rule.application) + "\t" + escaped(rule.profile) + "\n";
    return out;
}

std::optional<AppRules> parseAppRules(std::string_view text, std::string& problem) {
    // A text of exactly 65536 bytes still passes; 65537 is refused.
    if (text.size() > kAppRulesMaxBytes) {
        problem = std::to_string(text.size()) + " bytes, more than a rules file holds (" +
                  std::to_string(kAppRulesMaxBytes) + ")";
        return std::nullopt;
    }
    // A file cut short loses its last line's end: only whole lines are taken.
    if (text.empty() || text.back() != '\n') {
        problem = "the file ends inside a line (cut short)";
        return std::nullopt;
    }
    AppRules rules;
    bool sawHeader = false, sawSwitch = false, sawDefault = false;
    size_t number = 0;
    for (size_t start = 0; start < text.size();) {
        // Always finds a line break, since the text was checked to end with one. For "ab\ncd\n"
        // the lines start at 0 and 3, then start becomes 6, the size, and the loop ends.
        const size_t end = text.find('\n', start);
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        if (!sawHeader) {
            if (line != kHeader)
                return fail(problem, number, "not a rules file of this program"), std::nullopt;
            sawHeader = true;
            continue;
        }
        if (line == "switch on" || line == "switch off") {
            if (sawSwitch) return fail(problem, number, "a second switch line"), std::nullopt;
            sawSwitch = true;
            rules.enabled = line == "switch on";
        } else if (line == "default" || line.starts_with("default ")) {
            if (sawDefault) return fail(problem, number, "a second default line"), std::nullopt;
            sawDefault = true;
            // "default " is 8 characters long, so "default Work" yields "Work". The bare word has
            // 7 and leaves keepCurrent true.
            if (line.size() > 8) {
                const std::optional<std::u16string> name = unescaped(line.substr(8));
                if (!name || name->empty())
                    return fail(problem, number, "a default profile name that is not one"), std::nullopt;
                rules.keepCurrent = false;
                rules.defaultProfile = *name;
            }
        } else if (line.starts_with("rule ")) {
            const std::string_view body = line.substr(5);
            // Tabs inside names are escaped, so the first raw tab is the separator. A second one
            // lands in the profile part, where unescaped refuses it.
            const size_t tab = body.find('\t');
            if (tab == std::string_view::npos)
                return fail(problem, number, "a rule without its profile"), std::nullopt;
            const std::optional<std::u16string> app = unescaped(body.substr(0, tab));
            const std::optional<std::u16string> profile = unescaped(body.substr(tab + 1));
            if (!app || !profile || app->empty() || profile->empty())
                return fail(problem, number, "a rule whose names are not names"), std::nullopt;
            // Tested before adding, so 200 rules are accepted and the 201st is refused.
            if (rules.rules.size() >= kAppRulesMax)
                return fail(problem, number, "more than " + std::to_string(kAppRulesMax) + " rules"),
                       std::nullopt;
            rules.rules.push_back({*app, *profile});
        } else {
            return fail(problem, number, "a line this program does not know"), std::nullopt;
        }
    }
    // A file cut exactly after a line break passes the earlier test. serializeAppRules writes both
    // of these lines every time, so a missing one gives the cut away. Having no rule lines is
    // fine.
    if (!sawSwitch || !sawDefault) {
        problem = "the switch or the default line is missing (cut short)";
        return std::nullopt;
    }
    return rules;
}

AppRulesLoad loadAppRules(const std::string& dataFolder, bool readOnly) {
    AppRulesLoad load;
    const std::string path = appRulesPath(dataFolder);
    std::vector<std::byte> bytes;
    // One byte more than the limit tells an oversized file from one at the limit, without reading it all.
    const ReadStatus status = readFile(path, bytes, kAppRulesMaxBytes + 1);
    // A file that does not exist is the normal first start: defaults, with no problem reported.
    if (status == ReadStatus::Missing) return load;
    std::optional<AppRules> parsed;
    if (status == ReadStatus::Ok) {
        parsed = parseAppRules(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                               load.problem);
    } else {
        load.problem = status == ReadStatus::NotRegular ? "not a regular file" : "cannot be read";
    }
    if (parsed) {
        load.rules = *parsed;
        return load;
    }
    // Moving the file away keeps a later saveAppRules from replacing it, as both use the same
    // path. Something that is not a regular file is left in place.
    if (!readOnly && status != ReadStatus::NotRegular) {
        load.damagedFilePath = moveAside(path, ".damaged");
        // An empty path from moveAside means nothing was kept, and the flag follows it.
        load.keptDamagedFile = !load.damagedFilePath.empty();
    }
    return load;
}

std::string saveAppRules(const std::string& dataFolder, const AppRules& rules) {
    // The folder has to exist before the write, which goes inside it.
    if (const std::string problem = makeStoreFolder(dataFolder); !problem.empty()) return problem;
    const std::string text = serializeAppRules(rules);
    const WriteResult written = writeFileAtomically(
        appRulesPath(dataFolder), {std::as_bytes(std::span<const char>(text.data(), text.size()))});
    return written.ok() ? std::string() : written.message;
}

bool ruleMatches(const AppRule& rule, const WindowIdentity& window) {
    // Whole names are compared, not parts of them. Empty ones are skipped so that a window telling
    // nothing of itself cannot match a rule with an empty application.
    for (const std::u16string* name : {&window.className, &window.instance, &window.executable})
        if (!name->empty() && equalsIgnoreCase(*name, rule.application)) return true;
    return false;
}

std::optional<std::u16string> profileForWindow(const AppRules& rules, const WindowIdentity& window,
                                               const std::vector<std::u16string>& profileNames) {
    // Returns the spelling found in profileNames, not the rule's, so the caller gets a name from
    // its own list. The enabled switch is not consulted in this function; that is up to the
    // caller.
    auto existing = [&](std::u16string_view name) -> std::optional<std::u16string> {
        for (const std::u16string& p : profileNames)
            if (equalsIgnoreCase(p, name)) return p;
        return std::nullopt;
    };
    for (const AppRule& rule : rules.rules) {
        if (!ruleMatches(rule, window)) continue;
        // A matching rule without an existing profile does not end the search. With rules firefox
        // to Old and firefox to Web, and only Web existing, the result is Web.
        if (std::optional<std::u16string> p = existing(rule.profile)) return p;
    }
    // A default profile that no longer exists gives an empty result too, the same answer as
    // keeping the current one.
    if (!rules.keepCurrent) return existing(rules.defaultProfile);
    return std::nullopt;
}

bool renameInAppRules(AppRules& rules, std::u16string_view from, std::u16string_view to) {
    bool changed = false;
    for (AppRule& rule : rules.rules) {
        // Several rules may name the same profile, so the loop goes on after a match. Neither from
        // nor to may be a view into these rules, since the assignment below overwrites the
        // strings.
        if (!equalsIgnoreCase(rule.profile, from)) continue;
        rule.profile = std::u16string(to);
        changed = true;
    }
    // While keepCurrent is set the stored default is not in use, so it is neither renamed nor
    // counted as a change.
    if (!rules.keepCurrent && equalsIgnoreCase(rules.defaultProfile, from)) {
        rules.defaultProfile = std::u16string(to);
        changed = true;
    }
    return changed;
}

} // namespace velkaro
