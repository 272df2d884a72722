// SPDX-License-Identifier: GPL-3.0-or-later
// list, show, macros, export and import on data folders built here.

#include "cli_harness.h"

#include "platform/data_folder_lock.h"
#include "texts/utf16.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>

namespace velkaro::testing {
namespace {

using ::testing::HasSubstr;

// Three profiles, the second current; "Office" has a shortcut and a macro button.
class ProfileCommands : public ::testing::Test {
  protected:
    // GoogleTest builds a new fixture object for each test and calls this first, so profiles added
    // by one test's import are gone in the next.
    void SetUp() override {
        ProfileRecord gaming = namedProfile(u"Gaming");
        gaming.dpiValue[1] = 17; // 850 DPI
        // Array index 2 is the stage that show prints as number 3, so this is what turns that row
        // to "disabled".
        gaming.dpiStageEnabled[2] = 0;
        gaming.dpiColor[1] = {0x12, 0x34, 0x56, 0};
        // This is an index and not a rate: show must turn 3 into 1000 Hz, while the untouched
        // Office profile reports index 6 as 8000.
        gaming.pollingRate = 3;
        // The stored value is half of what the user sees: 7 must come out as 14 MS.
        gaming.keyDebounce = 7;
        gaming.liftOffDistance = 1;

        ProfileRecord office = namedProfile(u"Office");
        // Buttons are stored from 0 and shown from 1, so index 4 is button 5 in the output.
        // Function 16 is the value the shortcut fields below go with.
        office.buttons[4].function = 16;
        office.buttons[4].shortcutModifiers = 0x05; // Ctrl and Alt
        office.buttons[4].shortcutKey = 0x3A;       // F1
        ButtonAssignment& macroButton = office.buttons[5];
        // Function 17 makes this a macro button. The record carries its own copy of the macro's
        // name, loop count and steps, and that copy is what an import later turns into a new entry
        // in the macro list.
        macroButton.function = 17;
        copyToField(macroButton.macroName, u"Burst");
        macroButton.macroLoopCount = 2;
        // The count has to match the steps filled in below, as show prints it ("2 steps") and
        // lists that many.
        macroButton.macroEventCount = 2;
        // A step is key, action and delay in milliseconds: 0x3E is 62, shown as F5, with action 1
        // for down and 2 for up. The two steps therefore read "F5 down 10 ms, F5 up 250 ms".
        macroButton.macroEvents[0] = {0x3E, 1, 10};
        macroButton.macroEvents[1] = {0x3E, 2, 250};

        // The order matters: position 1 is the current profile below, and the export test takes
        // profiles[2] to be Office.
        profiles = {namedProfile(u"Default"), gaming, office};
        fixture.writeSettings(1, profiles);
        // The list already holds a "Burst" equal to the button's copy, so importing Office cannot
        // keep that name and has to pick Burst_1.
        fixture.writeMacros({namedMacro(u"Burst", {{0x3E, 1, 10}, {0x3E, 2, 250}})});
    }

    CliFixture fixture;
    // Kept after writing as the reference for byte comparisons. Tests that need a changed record
    // alter a copy.
    std::vector<ProfileRecord> profiles;
};

TEST_F(ProfileCommands, ListShowsProfilesInOrderWithTheCurrentMarked) {
    const RunResult r = fixture.run({"list"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "  Default\n* Gaming\n  Office\n");

    const RunResult json = fixture.run({"list", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    // The current profile appears twice, as a flag on its entry and by name at the end; both must
    // agree with the star in the text form.
    EXPECT_EQ(
        json.out,
        "{\"profiles\":[{\"name\":\"Default\",\"current\":false},{\"name\":\"Gaming\",\"current\":true},"
        "{\"name\":\"Office\",\"current\":false}],\"current\":\"Gaming\"}\n");
}

TEST_F(ProfileCommands, ShowGivesTheCurrentProfileInUserUnits) {
    // With no name given, show falls back to the current profile, here Gaming at position 1.
    const RunResult r = fixture.run({"show"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("Profile: Gaming  (current)\n"));
    // Stage 2 is array index 1: 17 becomes 850 DPI, at 50 DPI a step, and the colour bytes 12, 34,
    // 56 become #123456. SetUp does not choose a current stage, so the arrow depends on what
    // namedProfile fills in.
    EXPECT_THAT(r.out, HasSubstr("  2    850 DPI  #123456  enabled   <- current\n"));
    EXPECT_THAT(r.out, HasSubstr("  3   1600 DPI  #0000ff  disabled\n"));
    EXPECT_THAT(r.out, HasSubstr("Key debounce: 14 MS\n"));
    EXPECT_THAT(r.out, HasSubstr("Polling rate: 1000 Hz\n"));
    // Lighting and the switches and timers below are not touched by SetUp, apart from the lift-off
    // distance; changing namedProfile's values means changing these lines too.
    EXPECT_THAT(r.out, HasSubstr("Lighting: Colour wave, brightness 8, speed 6, colour #0000ff\n"));
    EXPECT_THAT(r.out, HasSubstr("Lift-off distance: High\nRipple control: Off\nAngle snap: Off\n"
                                 "Motion sync: On\nWake-up: On\n"));
    EXPECT_THAT(r.out, HasSubstr("Sleep timer: Sleep after 10 min\n"));
    EXPECT_THAT(r.out, HasSubstr("Light-off timer: Lights off after 0.5 min\n"));
    EXPECT_THAT(r.out, HasSubstr("   1  Left click\n"));
    EXPECT_THAT(r.out, HasSubstr("  18  Scroll down\n"));
}

TEST_F(ProfileCommands, ShowFindsNamesIgnoringCaseAndComposesButtonLabels) {
    const RunResult r = fixture.run({"show", "oFFICE"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The line break straight after the name also proves that "(current)" is missing, since Office
    // is not the current profile.
    EXPECT_THAT(r.out, HasSubstr("Profile: Office\n"));
    EXPECT_THAT(r.out, HasSubstr("   5  Ctrl+Alt+F1  [shortcut: ctrl+alt+F1]\n"));
    // The text counts repeat options from 1 and the JSON below gives the stored value, so the same
    // macro shows "repeat option 1" here and "repeatMode":0 there.
    EXPECT_THAT(r.out,
                HasSubstr("   6  Macro: Burst  [macro \"Burst\", 2 steps, repeat option 1, loop count 2]\n"
                          "      F5 down 10 ms, F5 up 250 ms\n"));

    const RunResult json = fixture.run({"show", "office", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    // JSON keeps the raw key code beside its name: 0x3A is 58, with keyName F1. Modifier bits 0x05
    // become a list of two names.
    EXPECT_THAT(json.out, HasSubstr("{\"button\":5,\"function\":16,\"label\":\"Ctrl+Alt+F1\",\"shortcut\":{"
                                    "\"modifiers\":[\"ctrl\",\"alt\"],\"key\":58,\"keyName\":\"F1\"}}"));
    EXPECT_THAT(json.out,
                HasSubstr("\"macro\":{\"name\":\"Burst\",\"repeatMode\":0,\"loopCount\":2,\"steps\":["
                          "{\"key\":62,\"keyName\":\"F5\",\"action\":\"down\",\"delay\":10},"
                          "{\"key\":62,\"keyName\":\"F5\",\"action\":\"up\",\"delay\":250}]}"));
    EXPECT_THAT(json.out, HasSubstr("\"pollingRate\":{\"index\":6,\"hz\":8000}"));
}

TEST_F(ProfileCommands, MacrosListsTheMacroList) {
    const RunResult r = fixture.run({"macros"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Comparing the whole output shows that the macro list alone is printed: Office's own copy of
    // Burst does not turn up as a second entry.
    EXPECT_EQ(r.out, "Burst  (2 steps)\n    F5 down 10 ms, F5 up 250 ms\n");
}

TEST_F(ProfileCommands, ExportThenImportRoundTripsUnderAUniqueName) {
    const std::string file = fixture.path("office.pro");
    const RunResult exported = fixture.run({"export", "OFFICE", file});
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    const std::vector<uint8_t> bytes = readBytes(file);
    // This must stop the test on a mismatch, because memcmp below reads a full record from the
    // buffer and would run past a shorter one.
    ASSERT_EQ(bytes.size(), sizeof(ProfileRecord));
    // An exported profile is the stored record byte for byte, without header or conversion.
    EXPECT_EQ(std::memcmp(bytes.data(), &profiles[2], sizeof(ProfileRecord)), 0);

    // Office is taken, so the first import becomes Office_1. That name is then taken as well, so
    // importing the same file again gives Office_2. The command prints the name it settled on.
    const RunResult first = fixture.run({"import", file});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(first.out, "Office_1\n");
    const RunResult second = fixture.run({"import", file});
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(second.out, "Office_2\n");

    // Starts at a value that is no valid position, so the 1 expected below has to come from the
    // stored settings.
    int32_t current = -1;
    const std::vector<ProfileRecord> stored = fixture.readProfiles(&current);
    ASSERT_EQ(stored.size(), 5u);
    EXPECT_EQ(current, 1) << "an import leaves the current profile as it was";
    EXPECT_EQ(fieldText(stored[3].name), u"Office_1");
    // Apart from the name and the macro button's new copy, the record comes back as exported.
    ProfileRecord expected = profiles[2];
    copyToField(expected.name, u"Office_1");
    copyToField(expected.buttons[5].macroName, u"Burst_1");
    // The button also refers to its macro by position: Burst stays at 0 and the imported Burst_1
    // lands at 1.
    expected.buttons[5].macroIndex = 1;
    EXPECT_EQ(std::memcmp(&stored[3], &expected, sizeof expected), 0);

    // Each import's macro button brought its own macro, named uniquely one after another.
    const std::vector<MacroRecord> macros = fixture.readMacros();
    ASSERT_EQ(macros.size(), 3u);
    EXPECT_EQ(fieldText(macros[1].name), u"Burst_1");
    EXPECT_EQ(fieldText(macros[2].name), u"Burst_2");
    // Loop count and step count must have travelled from the button's fields into the new macro
    // record.
    EXPECT_EQ(macros[1].loopCount, 2);
    EXPECT_EQ(macros[1].eventCount, 2);
    EXPECT_EQ(fieldText(stored[4].buttons[5].macroName), u"Burst_2");
}

TEST_F(ProfileCommands, MacroExportThenImportRoundTrips) {
    const std::string file = fixture.path("burst.macro");
    const RunResult exported = fixture.run({"export-macro", "burst", file});
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    EXPECT_EQ(readBytes(file).size(), sizeof(MacroRecord));

    const RunResult imported = fixture.run({"import-macro", file});
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    EXPECT_EQ(imported.out, "Burst_1\n");
    const std::vector<MacroRecord> macros = fixture.readMacros();
    ASSERT_EQ(macros.size(), 2u);
    // The stored original serves as the expected record, so the imported copy may differ from it
    // in its name only.
    MacroRecord expected = macros[0];
    copyToField(expected.name, u"Burst_1");
    EXPECT_EQ(std::memcmp(&macros[1], &expected, sizeof expected), 0);
    EXPECT_EQ(fixture.readProfiles().size(), 3u) << "a macro import leaves the profiles alone";
}

TEST_F(ProfileCommands, ErrorsAreOneLineOnStderrAndChangeNothing) {
    const std::vector<uint8_t> before = readBytes(fixture.dataDir() + "ms_2/pro.data");
    const std::string shortFile = fixture.path("short.pro");
    // Three bytes are fewer than either record type needs, so the same file serves as bad input
    // for profiles, macros and frames.
    writeBytes(shortFile, "abc", 3);
    // Each case needs at least two arguments, because the failure messages below read args[1].
    const std::vector<std::vector<std::string>> cases = {
        {"show", "Nobody"},
        {"export", "Nobody", fixture.path("x.pro")},
        {"export-macro", "Nobody", fixture.path("x.macro")},
        {"import", shortFile},
        {"import", fixture.path("missing.pro")},
        {"import", fixture.dataDir()},
        {"import-macro", shortFile},
        {"frames", "--profile", "Nobody"},
        {"frames", "--since", shortFile},
        {"frames", "--link", "usb"},
        {"decode", "03", "9g"},
    };
    for (const auto& args : cases) {
        const RunResult r = fixture.run(args);
        EXPECT_NE(r.exitCode, 0) << args[0] << " " << args[1];
        EXPECT_EQ(r.out, "") << args[0] << " " << args[1];
        const std::vector<std::string> errLines = lines(r.err);
        // Stops the test before errLines[0] is read from an empty list.
        ASSERT_EQ(errLines.size(), 1u) << r.err;
        // rfind with position 0 can match only at the start, so this checks the prefix and not
        // merely that the text occurs.
        EXPECT_EQ(errLines[0].rfind("velkaro-cli: ", 0), 0u) << r.err;
    }
    EXPECT_EQ(readBytes(fixture.dataDir() + "ms_2/pro.data"), before);
    EXPECT_EQ(fixture.readMacros().size(), 1u);
    // Exporting an unknown profile must not leave an empty output file behind.
    EXPECT_FALSE(fileExists(fixture.path("x.pro")));
}

TEST_F(ProfileCommands, WritingCommandsRefuseWhileTheUtilityHoldsTheLock) {
    // The export has to come before the lock is taken, so that import has a real file and the lock
    // is the one thing left to stop it.
    const std::string file = fixture.path("office.pro");
    ASSERT_EQ(fixture.run({"export", "Office", file}).exitCode, 0);
    const std::vector<uint8_t> before = readBytes(fixture.dataDir() + "ms_2/pro.data");

    // The utility holds its data folder's lock for its whole run.
    DataFolderLock utility = DataFolderLock::tryAcquire(fixture.dataDir());
    // Without the lock in hand the refusals below would prove nothing, so the test ends here if it
    // could not be taken.
    ASSERT_TRUE(utility.held()) << utility.error();
    // The first element spells out its type because the list's element type is deduced from it;
    // the bare braces after it are then converted. import-macro gets a profile file, yet the error
    // must still speak of the running utility.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"import", file}, {"import-macro", file}, {"apply"}}) {
        const RunResult r = fixture.run(args);
        // A refusal is exit code 1, apart from the 2 that usage errors give.
        EXPECT_EQ(r.exitCode, 1) << args[0];
        EXPECT_THAT(r.err, HasSubstr("running")) << args[0];
    }
    EXPECT_EQ(readBytes(fixture.dataDir() + "ms_2/pro.data"), before);
    // Reading goes on while the utility runs.
    EXPECT_EQ(fixture.run({"list"}).exitCode, 0);

    // The same import succeeds once the lock is released, which shows that the lock caused the
    // refusal and not the file.
    utility.release();
    EXPECT_EQ(fixture.run({"import", file}).exitCode, 0);
}

TEST(ReadingCommands, WithoutADataFolderShowTheDefaultProfileAndWriteNothing) {
    // A plain test with its own fixture, since the SetUp above would write settings and so create
    // the folder whose absence matters here.
    CliFixture fixture;
    for (const std::vector<std::string>& args : {std::vector<std::string>{"list"},
                                                 {"show"},
                                                 {"show", "profile 1"},
                                                 {"macros"},
                                                 {"frames"},
                                                 {"list", "--json"}}) {
        const RunResult r = fixture.run(args);
        EXPECT_EQ(r.exitCode, 0) << args[0] << ": " << r.err;
    }
    EXPECT_EQ(fixture.run({"list"}).out, "* Profile 1\n");
    // Checked last, so that it covers all the runs above.
    EXPECT_FALSE(fileExists(fixture.dataDir())) << "a reading command created the data folder";
}

// Every entry of the data folder with its bytes (or link target), by path.
std::map<std::string, std::string> dataFolderTree(const CliFixture& fixture) {
    // A sorted map keyed by relative path makes two snapshots comparable whatever order the
    // directory is read in.
    std::map<std::string, std::string> tree;
    // Errors go into this code instead of being thrown. A missing folder gives an empty map, which
    // the caller has to rule out before comparing.
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(fixture.dataDir(), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().lexically_relative(fixture.dataDir()).string();
        // Looks at the entry itself and does not follow links, which is needed for the case below
        // whose link points to itself.
        const std::filesystem::file_status status = it->symlink_status();
        if (std::filesystem::is_symlink(status)) {
            tree[name] = "link " + std::filesystem::read_symlink(it->path()).string();
        } else if (std::filesystem::is_regular_file(status)) {
            const std::vector<uint8_t> bytes = readBytes(it->path().string());
            // The "file " and "link " prefixes make a link replaced by a regular file count as a
            // change, even if their contents read alike.
            tree[name] = "file " + std::string(bytes.begin(), bytes.end());
        } else {
            tree[name] = "other";
        }
    }
    return tree;
}

TEST(ReadingCommands, LeaveADamagedDataFolderAsTheyFoundIt) {
    const std::string store = "ms_2/";
    // One kind of damage: a label for failure messages, the step that creates it in a fresh
    // folder, and the exact text list must then print.
    struct Case {
        const char* what;
        std::function<void(const CliFixture&)> prepare;
        const char* list;
    };
    // The lambdas capture store by reference, so it must outlive this vector; both live until the
    // end of the test.
    const std::vector<Case> cases = {
        {"a pro.data too short for a profile",
         [&](const CliFixture& f) {
             std::filesystem::create_directories(f.dataDir() + store);
             writeBytes(f.dataDir() + store + "pro.data", "abcd", 4);
         },
         "* Profile 1\n"},
        {"a partial last record and a position past the end",
         [&](const CliFixture& f) {
             // Position 5 is beyond the two records written, and the listing must then mark the
             // first one: "* A".
             f.writeSettings(5, {namedProfile(u"A"), namedProfile(u"B")});
             std::vector<uint8_t> bytes = readBytes(f.dataDir() + store + "pro.data");
             // Adds 1000 filler bytes after two whole records; the tail must not show up as a
             // third profile.
             bytes.resize(bytes.size() + 1000, 0xEE);
             writeBytes(f.dataDir() + store + "pro.data", bytes.data(), bytes.size());
         },
         "* A\n  B\n"},
        {"a pro.data that cannot be opened",
         [&](const CliFixture& f) {
             std::filesystem::create_directories(f.dataDir() + store);
             // The link's target is its own name, so opening it goes round in a loop and fails.
             // This works even for a user whom file permissions would not stop.
             std::filesystem::create_symlink("pro.data", f.dataDir() + store + "pro.data");
         },
         "* Profile 1\n"},
        {"a macro.data too short for a macro and leftovers of interrupted saves",
         [&](const CliFixture& f) {
             f.writeSettings(0, {namedProfile(u"A")});
             writeBytes(f.dataDir() + store + "macro.data", "short", 5);
             // These leftovers must still be there afterwards: a reading command may not tidy them
             // away.
             writeBytes(f.dataDir() + store + ".pro.data.velkaro-tmp-1-0-1", "x", 1);
             writeBytes(f.dataDir() + store + ".macro.data.velkaro-tmp-1-0-1", "y", 1);
         },
         "* A\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CliFixture fixture;
        c.prepare(fixture);
        const std::map<std::string, std::string> before = dataFolderTree(fixture);
        // Two empty snapshots would be equal, so a failed preparation or walk must end the test
        // here.
        ASSERT_FALSE(before.empty());
        EXPECT_EQ(fixture.run({"list"}).out, c.list);
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"show"}, {"macros", "--json"}, {"frames"}, {"list", "--json"}}) {
            const RunResult r = fixture.run(args);
            EXPECT_EQ(r.exitCode, 0) << args[0] << ": " << r.err;
        }
        // EXPECT_TRUE on the comparison keeps a failure from printing the raw bytes of both trees,
        // as EXPECT_EQ would.
        EXPECT_TRUE(dataFolderTree(fixture) == before) << "a reading command changed the data folder";
    }
}

TEST(WritingCommands, ImportDoesTheFirstRunAndKeepsTheDefaultProfileCurrent) {
    CliFixture fixture;
    // Uses the default profile's own name on purpose: the first run creates "Profile 1" at
    // position 0, so the import has to become "Profile 1_1" behind it.
    ProfileRecord record = namedProfile(u"Profile 1");
    const std::string file = fixture.path("p.pro");
    // A profile file is just the raw record, so writing the struct's bytes yields one that import
    // accepts.
    writeBytes(file, &record, sizeof record);
    const RunResult r = fixture.run({"import", file});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Profile 1_1\n");
    int32_t current = -1;
    const std::vector<ProfileRecord> stored = fixture.readProfiles(&current);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(current, 0);
    EXPECT_EQ(fieldText(stored[0].name), u"Profile 1");
    EXPECT_FALSE(fileExists(fixture.dataDir() + "ms_2/macro.data")) << "no macro buttons, no macro file";
}

TEST(CommandLine, UsageErrorsAndHelp) {
    CliFixture fixture;
    const RunResult help = fixture.run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_THAT(help.out, HasSubstr("velkaro-cli COMMAND"));
    EXPECT_THAT(fixture.run({"frames", "--help"}).out, HasSubstr("--since FILE.pro"));
    // The empty list stands for calling the program with no command at all. The others cover an
    // unknown command, an unknown option, a surplus or missing argument, an option the command
    // does not take, and an option without its value.
    for (const std::vector<std::string>& args : {std::vector<std::string>{},
                                                 {"fly"},
                                                 {"list", "--bogus"},
                                                 {"list", "extra"},
                                                 {"export", "only-one"},
                                                 {"import", "a.pro", "--json"},
                                                 {"frames", "--link"}}) {
        const RunResult r = fixture.run(args);
        // Guards args[0], which does not exist for the empty case.
        EXPECT_EQ(r.exitCode, 2) << (args.empty() ? "(none)" : args[0]);
        EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
    }
}

} // namespace
} // namespace velkaro::testing

namespace velkaro::testing {
namespace {

// Any bytes a file can hold: every field at its extreme, names without a terminator.
TEST(ReadingCommands, SurviveRecordsOfArbitraryBytes) {
    CliFixture fixture;
    // Read as signed bytes these are -1, -128 and 17, so signed fields are tried below and above
    // zero. None of the fills is zero, so no name gets a terminator.
    for (const uint8_t fill : {uint8_t(0xFF), uint8_t(0x80), uint8_t(0x11)}) {
        ProfileRecord record;
        std::memset(&record, fill, sizeof record);
        MacroRecord macro;
        std::memset(&macro, fill, sizeof macro);
        // The largest 32-bit position: far past the two records, and adding one to it would
        // overflow.
        fixture.writeSettings(int32_t(0x7FFFFFFF), {record, record});
        fixture.writeMacros({macro});
        for (const std::vector<std::string>& args : {std::vector<std::string>{"list"},
                                                     {"show"},
                                                     {"show", "--json"},
                                                     {"macros"},
                                                     {"macros", "--json"},
                                                     {"frames"},
                                                     {"frames", "--link", "2g4"},
                                                     {"frames", "--link", "ble"}}) {
            const RunResult r = fixture.run(args);
            // The cast prints the fill as a number; a uint8_t would be streamed as a character.
            EXPECT_EQ(r.exitCode, 0) << args[0] << " with bytes " << int(fill) << ": " << r.err;
            EXPECT_FALSE(r.out.empty()) << args[0];
        }
    }
}

} // namespace
} // namespace velkaro::testing

namespace velkaro::testing {
namespace {

TEST(ReadingCommands, NamesWithQuotesAndControlCharactersStayOnTheirLine) {
    CliFixture fixture;
    fixture.writeSettings(0, {namedProfile(u"Say \"hi\"\n\\ \u00e9t\u00e9"), namedProfile(u"Tab\there")});
    const RunResult text = fixture.run({"list"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    // In text a line break or tab inside a name becomes "?", so each profile keeps to one line.
    // Quotes, backslashes and accented letters pass unchanged.
    EXPECT_EQ(text.out, "* Say \"hi\"?\\ \u00e9t\u00e9\n  Tab?here\n");
    const RunResult json = fixture.run({"list", "--json"});
    // JSON loses nothing: the same characters come out as escapes, so a reader gets the exact
    // stored name back.
    EXPECT_EQ(json.out, "{\"profiles\":[{\"name\":\"Say \\\"hi\\\"\\n\\\\ \u00e9t\u00e9\",\"current\":true},"
                        "{\"name\":\"Tab\\there\",\"current\":false}],\"current\":\"Say \\\"hi\\\"\\n\\\\ "
                        "\u00e9t\u00e9\"}\n");
    EXPECT_EQ(fixture.run({"show", "SAY \"HI\"\n\\ \u00c9T\u00c9"}).exitCode, 0)
        << "names compare ignoring case beyond ASCII too";
}

} // namespace
} // namespace velkaro::testing

namespace velkaro::testing {
namespace {

TEST(ReadingCommands, C1ControlsAndBidiOverridesAreShownAsMarksAndAnyNameHasAPosition) {
    CliFixture fixture;
    std::u16string lone = u"lone ";
    // Half of a surrogate pair is not valid text by itself, so it is appended as a number. It has
    // no UTF-8 form and has to be shown as the replacement character U+FFFD.
    lone += char16_t(0xD800);
    // U+009B starts a terminal control sequence in a single character, U+202E reverses the display
    // order and U+2066 opens a directional isolate. Each must become "?", while the letters around
    // them stay.
    fixture.writeSettings(
        0, {namedProfile(u"csi\u009B2Jx"), namedProfile(u"evil\u202Etxt.exe\u2066"), namedProfile(lone)});
    const RunResult text = fixture.run({"list"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(text.out, "* csi?2Jx\n  evil?txt.exe?\n  lone \uFFFD\n");
    // Here the odd character comes from the command line and not from the data folder, and it is
    // marked in the error text just the same.
    const RunResult missing = fixture.run({"show", "nobody\u202E"});
    EXPECT_THAT(missing.err, HasSubstr("\"nobody?\"")) << "messages too";

    // The name with a lone surrogate cannot be typed; its position can.
    const RunResult third = fixture.run({"show", "#3"});
    ASSERT_EQ(third.exitCode, 0) << third.err;
    EXPECT_THAT(third.out, HasSubstr("lone \uFFFD"));
    // Positions run from 1 to the number of profiles, so with three stored both #4 and #0 must
    // fail.
    EXPECT_NE(fixture.run({"show", "#4"}).exitCode, 0);
    EXPECT_NE(fixture.run({"show", "#0"}).exitCode, 0);
    // A profile really named "#1" keeps its name.
    fixture.writeSettings(0, {namedProfile(u"first"), namedProfile(u"#1")});
    const RunResult named = fixture.run({"export", "#1", fixture.path("x.pro")});
    // By position "#1" would be the profile "first". Getting "#1" back shows that an exact name
    // wins over a position.
    EXPECT_EQ(named.out, "#1\n");
}

} // namespace
} // namespace velkaro::testing
