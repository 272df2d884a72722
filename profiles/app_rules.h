// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Profiles that follow the application in use: an ordered list of (application, profile) rules, the
// profile for windows no rule matches (or none: the current one stays), and the switch. They live in
// ms_2/app_profiles.txt of the data folder, a small text file of their own (pro.data keeps its
// format), written atomically like the stores' files and read with the same care: a file that is
// damaged, cut short or too large is moved aside and reported, never trusted.
//
// The file, UTF-8, one item per line; in names a tab, a line break and a backslash are written
// \t, \n and \\:
//   velkaro app profiles 1
//   switch on|off
//   default NAME          (the line "default" alone: keep the current profile)
//   rule APPLICATION<TAB>PROFILE
//
// Threads: plain values; the owner serialises its loads and saves.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkaro {

inline constexpr size_t kAppRulesMaxBytes = 64 * 1024;
inline constexpr size_t kAppRulesMax = 200;
inline constexpr size_t kAppNameMax = 255; // code units of an application or profile name

struct AppRule {
    std::u16string application; // a window class or instance, or an executable's file name
    std::u16string profile;     // by name, so a rule outlives reordering and follows a rename
    bool operator==(const AppRule&) const = default;
};

struct AppRules {
    bool enabled = false;
    bool keepCurrent = true;       // no rule matches: the current profile stays...
    std::u16string defaultProfile; // ...or, when keepCurrent is false, this one is chosen
    std::vector<AppRule> rules;
    bool operator==(const AppRules&) const = default;
};

// What a foreground window tells of itself; any part may be empty.
struct WindowIdentity {
    std::u16string instance;   // WM_CLASS, first part
    std::u16string className;  // WM_CLASS, second part
    std::u16string executable; // the file name of /proc/PID/exe, through _NET_WM_PID
};

std::string appRulesPath(const std::string& dataFolder); // dataFolder + "ms_2/app_profiles.txt"
std::string serializeAppRules(const AppRules& rules);
// Empty with problem set when the text is not a whole rules file.
std::optional<AppRules> parseAppRules(std::string_view text, std::string& problem);

struct AppRulesLoad {
    AppRules rules;               // the defaults when the file is missing or unusable
    bool keptDamagedFile = false; // an unusable file was moved aside...
    std::string damagedFilePath;  // ...to here
    std::string problem;          // why it was unusable
};
// readOnly: an unusable file is reported but left where it is.
AppRulesLoad loadAppRules(const std::string& dataFolder, bool readOnly = false);
// Empty on success, else why not ("<path>: rename over the old file: ...").
std::string saveAppRules(const std::string& dataFolder, const AppRules& rules);

// Whether a rule's application names the window: its class, its instance or its executable's file
// name, without regard to case.
bool ruleMatches(const AppRule& rule, const WindowIdentity& window);
// The profile the window calls for: the first matching rule whose profile exists (a rule whose profile
// was deleted is skipped), else the default profile when one is set and exists; empty: keep the current.
std::optional<std::u16string> profileForWindow(const AppRules& rules, const WindowIdentity& window,
                                               const std::vector<std::u16string>& profileNames);
// A rename of a profile carried into the rules (rules and default); true when anything changed.
bool renameInAppRules(AppRules& rules, std::u16string_view from, std::u16string_view to);

} // namespace velkaro
