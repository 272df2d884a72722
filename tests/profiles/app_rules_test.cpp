// SPDX-License-Identifier: GPL-3.0-or-later
#include "profiles/app_rules.h"

#include <filesystem>
#include <fstream>

#include "store_fixture.h"

namespace velkaro::test {
namespace {

// Tests the rules that pick a profile for the window in front: their text form, the file that
// holds them and the matching itself. This sample goes through the serializer and parser in
// memory, then through save and load on disk, and is compared whole each time. A damaged file must
// give the defaults and a reported problem, never half of its rules.
AppRules sample() {
    AppRules r;
    r.enabled = true;
    r.keepCurrent = false;
    // A tab parts the two names of a rule and a newline ends it, so names holding these, or the
    // backslash that escapes them, come back intact only if escaping works both ways.
    r.defaultProfile = u"Desk\ttop";
    r.rules = {{u"firefox", u"Browse"}, {u"steam_app_42", u"Game \\ night\n2"}, {u"Éditeur", u"Écrire"}};
    return r;
}

TEST(AppRulesText, RoundTripKeepsEveryNameWhateverItHolds) {
    const AppRules rules = sample();
    std::string problem;
    const std::optional<AppRules> back = parseAppRules(serializeAppRules(rules), problem);
    ASSERT_TRUE(back) << problem;
    EXPECT_EQ(*back, rules);
    // With no rules and an empty default profile, the text must still be complete enough to be
    // accepted.
    const std::optional<AppRules> none = parseAppRules(serializeAppRules(AppRules{}), problem);
    ASSERT_TRUE(none) << problem;
    EXPECT_EQ(*none, AppRules{});
}

TEST(AppRulesText, DamagedAndShortFormsAreRefusedWithTheirLine) {
    const std::string good = serializeAppRules(sample());
    struct Case {
        std::string text;
        const char* says;
    };
    const Case cases[] = {
        {"", "cut short"},
        {good.substr(0, good.size() - 1), "cut short"},                // the last line's end lost
        {good.substr(0, good.find("default")), "missing"},             // no default line
        {"velkaro app profiles 2\nswitch on\ndefault\n", "line 1"},    // another format
        {"PK\x03\x04 not ours\n", "line 1"},                           // another file
        {"velkaro app profiles 1\nswitch maybe\ndefault\n", "line 2"}, // unknown line
        {"velkaro app profiles 1\nswitch on\nswitch off\ndefault\n", "line 3"},
        {"velkaro app profiles 1\nswitch on\ndefault\nrule firefox\n", "line 4"},    // no profile
        {"velkaro app profiles 1\nswitch on\ndefault\nrule \tGame\n", "line 4"},     // no application
        {"velkaro app profiles 1\nswitch on\ndefault\nrule a\\q\tGame\n", "line 4"}, // unknown escape
        {"velkaro app profiles 1\nswitch on\ndefault\nrule a\x01\tGame\n", "line 4"},
        {"velkaro app profiles 1\nswitch on\ndefault\nrule a\xff\tGame\n", "line 4"}, // not UTF-8
        {"velkaro app profiles 1\nswitch on\ndefault " + std::string(300, 'x') + "\n", "line 3"},
    };
    for (const Case& c : cases) {
        std::string problem;
        EXPECT_FALSE(parseAppRules(c.text, problem)) << c.text;
        EXPECT_NE(problem.find(c.says), std::string::npos) << c.text << " -> " << problem;
    }
    std::string many = "velkaro app profiles 1\nswitch on\ndefault\n";
    // Counting from 0 up to and including the limit makes one rule too many.
    for (size_t i = 0; i <= kAppRulesMax; ++i)
        many += "rule a" + std::to_string(i) + "\tP\n";
    std::string problem;
    EXPECT_FALSE(parseAppRules(many, problem));
    EXPECT_NE(problem.find("more than"), std::string::npos) << problem;
}

class AppRulesFile : public StoreFixture {
  protected:
    std::string path() const { return appRulesPath(folder_); }
    // Writes raw bytes past the serializer, so that damaged content can be put in place. The
    // subfolder is made first because an output stream does not create it.
    void write(const std::string& bytes) {
        std::filesystem::create_directories(folder_ + "ms_2");
        std::ofstream(path(), std::ios::binary) << bytes;
    }
};

TEST_F(AppRulesFile, SavedAtomicallyAndReadBack) {
    EXPECT_EQ(loadAppRules(folder_).rules, AppRules{}) << "no file: the defaults";
    // Saving reports its problem as text, so an empty string means success.
    ASSERT_EQ(saveAppRules(folder_, sample()), "");
    EXPECT_EQ(loadAppRules(folder_).rules, sample());
    EXPECT_EQ(filesIn(folder_ + "ms_2"), std::vector<std::string>{"app_profiles.txt"})
        << "no temporaries left";
}

TEST_F(AppRulesFile, DamagedShortAndOversizedFilesAreSetAsideAndTold) {
    const std::string good = serializeAppRules(sample());
    // The three cases are no known format, a file cut in the middle, and a valid start followed by
    // as many extra bytes as the size limit, which is over it by the length of the valid part.
    for (const std::string& bytes : {std::string("garbage\n"), good.substr(0, good.size() / 2),
                                     good + std::string(kAppRulesMaxBytes, '#')}) {
        write(bytes);
        const AppRulesLoad load = loadAppRules(folder_);
        EXPECT_EQ(load.rules, AppRules{});
        EXPECT_FALSE(load.problem.empty());
        ASSERT_TRUE(load.keptDamagedFile);
        EXPECT_FALSE(std::filesystem::exists(path())) << "moved aside";
        std::ifstream kept(load.damagedFilePath, std::ios::binary);
        // The whole content must survive, also for the oversized file, although loading refuses
        // it.
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), bytes) << "kept as it was";
        std::filesystem::remove(load.damagedFilePath);
    }
    // A reader only reports it.
    write("garbage\n");
    // The second argument asks for reading without moving anything, so the same damage is reported
    // and the file stays.
    const AppRulesLoad read = loadAppRules(folder_, true);
    EXPECT_FALSE(read.keptDamagedFile);
    EXPECT_TRUE(std::filesystem::exists(path()));
}

TEST_F(AppRulesFile, AFolderWhereTheFileShouldBeIsRefusedAndLeftAlone) {
    std::filesystem::create_directories(path());
    const AppRulesLoad load = loadAppRules(folder_);
    EXPECT_EQ(load.problem, "not a regular file");
    EXPECT_TRUE(std::filesystem::is_directory(path()));
    // Saving must fail as well, since a file cannot take the folder's place.
    EXPECT_NE(saveAppRules(folder_, sample()), "");
}

TEST(AppRulesMatch, FirstExistingRuleThenDefaultOrKeep) {
    AppRules rules;
    // Order decides. A window of class firefox passes the first rule, matches the second and gets
    // Browse; the fourth rule, which would give Game, is never reached.
    rules.rules = {
        {u"Gone", u"Deleted"}, {u"FIREFOX", u"browse"}, {u"steam", u"Game"}, {u"firefox", u"Game"}};
    const std::vector<std::u16string> profiles = {u"Browse", u"Game", u"Desk"};
    struct Case {
        WindowIdentity window;
        std::optional<std::u16string> keep;   // keepCurrent
        std::optional<std::u16string> chosen; // default "Desk"
    };
    const Case cases[] = {
        {{u"Navigator", u"firefox", u""}, u"Browse", u"Browse"}, // the class, any case; the profile as named
        {{u"steam", u"Steam", u""}, u"Game", u"Game"},           // the instance
        {{u"", u"", u"steam"}, u"Game", u"Game"},                // the executable's file name
        {{u"gone", u"", u""}, std::nullopt, u"Desk"},            // its profile was deleted: skipped
        {{u"xterm", u"XTerm", u"xterm"}, std::nullopt, u"Desk"}, // no rule
        {{}, std::nullopt, u"Desk"},
    };
    for (const Case& c : cases) {
        rules.keepCurrent = true;
        EXPECT_EQ(profileForWindow(rules, c.window, profiles), c.keep);
        rules.keepCurrent = false;
        // Lower case on purpose: the answer must be the profile's own spelling, Desk.
        rules.defaultProfile = u"desk";
        EXPECT_EQ(profileForWindow(rules, c.window, profiles), c.chosen);
    }
    // A default naming a profile that does not exist gives no answer, as if the current one were
    // to be kept, though keepCurrent is still false from the loop.
    rules.defaultProfile = u"Deleted too";
    EXPECT_EQ(profileForWindow(rules, {u"xterm", u"XTerm", u""}, profiles), std::nullopt);
}

TEST(AppRulesMatch, ARenameIsFollowedByRulesAndDefault) {
    AppRules rules = sample();
    // The old name is found whatever its case, and the result says whether anything was changed,
    // so a name used nowhere gives false.
    EXPECT_TRUE(renameInAppRules(rules, u"browse", u"Web"));
    EXPECT_EQ(rules.rules[0].profile, u"Web");
    EXPECT_TRUE(renameInAppRules(rules, u"desk\ttop", u"Desk"));
    EXPECT_EQ(rules.defaultProfile, u"Desk");
    EXPECT_FALSE(renameInAppRules(rules, u"Nobody", u"Else"));
}

} // namespace
} // namespace velkaro::test
