// SPDX-License-Identifier: GPL-3.0-or-later
#include "profiles/profile_files.h"

#include <filesystem>
#include <memory>
#include <sys/stat.h>

#include "store_fixture.h"

namespace velkaro::test {
namespace {

// Runs profile and macro exports and imports against files on disk, then checks both the files and
// the two stores. SetUp makes the exports folder and builds a settings store and a macro store
// over the same folder_ and texts_. They stay unloaded until a test calls loadBoth, which each
// test that imports does first. Those tests put raw record bytes in the exports folder, import
// them, and compare positions, names and contents. With no settings file yet, a load yields one
// profile, Profile1 at position 0, so the first import lands at position 1.
class ProfileFilesTest : public StoreFixture {
  protected:
    void SetUp() override {
        StoreFixture::SetUp();
        std::filesystem::create_directories(root_ + "/exports");
        settings_ = std::make_unique<SettingsStore>(folder_, texts_);
        macros_ = std::make_unique<MacroStore>(folder_, texts_);
    }
    // Kept out of SetUp so that a test which exports a record it built itself can run without
    // loading either store.
    void loadBoth() {
        settings_->loadSettings();
        macros_->loadMacros();
    }
    std::string exportPath(const std::string& name) const { return root_ + "/exports/" + name; }

    // A profile with macro buttons, as another computer would have exported it.
    ProfileRecord profileWithMacroButtons(std::u16string_view name, std::initializer_list<int> buttons,
                                          std::u16string_view macroName) const {
        // Only the buttons listed become macro buttons; the others keep what namedProfile gave
        // them. The steps of a six-event macro are embedded in each one, so the profile carries
        // all that an import needs to rebuild the macro.
        ProfileRecord record = namedProfile(name);
        const MacroRecord steps = namedMacro(macroName, 6);
        for (int i : buttons) {
            ButtonAssignment& button = record.buttons[i];
            button.function = 17;
            copyToField(button.macroName, macroName);
            // Varies with the button so that a test can tell which one a macro was made from:
            // button 4 gets 3 + 4 = 7 loops.
            button.macroLoopCount = 3 + i;
            button.macroEventCount = 6;
            // An index from the exporting computer, which means nothing in this macro list. The
            // import has to replace it with the position of the macro it makes, so 99 must not
            // survive.
            button.macroIndex = 99;
            std::memcpy(button.macroEvents, steps.events, sizeof button.macroEvents);
        }
        return record;
    }
    void writeRecordFile(const std::string& path, const ProfileRecord& record, size_t extra = 0) const {
        std::vector<std::byte> bytes;
        appendBytes(bytes, record);
        // Bytes after the record, for checking that an import reads no more than one record's
        // worth.
        bytes.insert(bytes.end(), extra, std::byte{0x99});
        writeBytes(path, bytes);
    }

    SettingsStore& settings() { return *settings_; }
    MacroStore& macros() { return *macros_; }

  private:
    std::unique_ptr<SettingsStore> settings_;
    std::unique_ptr<MacroStore> macros_;
};

TEST_F(ProfileFilesTest, ExportWritesTheRecordAsStoredInTheSettingsFile) {
    loadBoth();
    settings().editCurrent([](ProfileRecord& current) {
        // A reserved byte with a value of its own shows that the export copies the whole record,
        // not just the fields with a known use.
        current.reservedTail[17] = 0x3C;
        current.lightingMode = 9;
    });
    ASSERT_TRUE(settings().saveSettings());
    const std::string path = exportPath("mine.pro");
    ASSERT_TRUE(exportProfile(path, settings().currentCopy()).ok());
    const auto exported = readBytes(path);
    // Must hold before the comparison below, because std::equal walks as many stored bytes as the
    // export has. The record of profile 0 follows the header directly, hence the offset.
    ASSERT_EQ(exported.size(), 32996u);
    const auto stored = readBytes(settingsPath());
    EXPECT_TRUE(std::equal(exported.begin(), exported.end(), stored.begin() + kSettingsHeaderSize));
}

TEST_F(ProfileFilesTest, ExportFailureIsReportedAndLeavesTheTarget) {
    const std::string path = exportPath("taken.pro");
    // A folder in the target's place makes the export fail whatever the user's permissions are,
    // root included.
    std::filesystem::create_directories(path);
    const FileResult result = exportProfile(path, newProfileRecord());
    EXPECT_EQ(result.status, FileStatus::WriteFailed);
    EXPECT_FALSE(result.message.empty());
    EXPECT_TRUE(std::filesystem::is_directory(path));
    // The parent folder is absent here: an export reports that as a failed write.
    EXPECT_EQ(exportMacro(exportPath("missing/m.macro"), namedMacro(u"M")).status, FileStatus::WriteFailed);
}

TEST_F(ProfileFilesTest, ExportSweepsWhatAKilledExportLeftAndKeepsTheFileAsTheUserSetItUp) {
    // A process id above any the kernel hands out: the export that left this has ended.
    const std::string leftover = exportPath(".mine.pro.velkaro-tmp-2147483000-3-7");
    writeBytes(leftover, std::vector<std::byte>(100, std::byte{1}));
    const std::string path = exportPath("mine.pro");
    // Starts out empty, so the size of 32996 checked below can only come from the export having
    // written through the link.
    writeBytes(path, {});
    // Owner-only access is what the export must preserve; replacing the file with one of default
    // permissions would fail the check below.
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    std::filesystem::create_symlink(path, exportPath("link.pro"));

    ASSERT_TRUE(exportProfile(exportPath("link.pro"), namedProfile(u"Mine")).ok());
    EXPECT_FALSE(std::filesystem::exists(leftover));
    EXPECT_TRUE(std::filesystem::is_symlink(exportPath("link.pro")));
    EXPECT_EQ(readBytes(path).size(), 32996u);
    EXPECT_EQ(std::filesystem::status(path).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // Opening a FIFO for writing normally blocks until something reads from it, so the export has
    // to recognise one and refuse it. It must also leave it in place instead of putting a regular
    // file there.
    const std::string fifo = exportPath("pipe.macro");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const FileResult refused = exportMacro(fifo, namedMacro(u"M"));
    EXPECT_EQ(refused.status, FileStatus::WriteFailed);
    EXPECT_NE(refused.message.find("is a FIFO, not a regular file"), std::string::npos) << refused.message;
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

TEST_F(ProfileFilesTest, ImportingTheSameProfileTwiceCountsTheSuffixUp) {
    loadBoth();
    const std::string path = exportPath("whatever-the-file-is-called.pro");
    writeRecordFile(path, namedProfile(u"profile1")); // as the default one, in another case
    const auto first = importProfile(path, settings(), macros());
    ASSERT_TRUE(first.ok()) << first.message;
    // The name comes from the record, not the file name, and is compared without regard to case:
    // profile1 clashes with Profile1. The imported spelling is kept and only the suffix is added.
    EXPECT_EQ(first.name, u"profile1_1");
    EXPECT_EQ(first.position, 1);
    const auto second = importProfile(path, settings(), macros());
    // Both Profile1 and profile1_1 are taken by now, so the count moves on to 2 instead of
    // producing profile1_1_1.
    EXPECT_EQ(second.name, u"profile1_2");
    EXPECT_EQ(second.position, 2);
    EXPECT_EQ(settings().profileNames(),
              (std::vector<std::u16string>{u"Profile1", u"profile1_1", u"profile1_2"}));
    EXPECT_EQ(settings().currentProfile(), 0) << "the caller selects the imported profile";
}

TEST_F(ProfileFilesTest, ImportedProfileKeepsEveryOtherByte) {
    loadBoth();
    ProfileRecord record = namedProfile(u"Travel");
    record.dpiStage = 6;
    record.reservedText2[100] = u'z';
    std::memset(record.reservedTail, 0xAB, sizeof record.reservedTail);
    // Function 16 is not the macro function 17, so the macro name beside it is plain data: it must
    // come through unchanged and no macro may be made from it.
    record.buttons[2].function = 16;
    copyToField(record.buttons[2].macroName, u"Not a macro button");
    writeRecordFile(exportPath("t.pro"), record, 500); // bytes past the record are ignored
    const auto result = importProfile(exportPath("t.pro"), settings(), macros());
    ASSERT_TRUE(result.ok()) << result.message;
    EXPECT_TRUE(sameBytes(settings().profileAt(1), record));
    EXPECT_TRUE(result.macroPositions.empty());
}

TEST_F(ProfileFilesTest, EachMacroButtonGetsItsOwnUniquelyNamedMacro) {
    loadBoth();
    // Takes position 0 in the macro list, so the macros made by the import follow at 1 and 2.
    macros().appendMacro(namedMacro(u"Burst", 2));
    ASSERT_TRUE(macros().saveMacros());
    // Buttons 3 and 5 (positions 2 and 4) carry the macro name that already exists.
    writeRecordFile(exportPath("b.pro"), profileWithMacroButtons(u"Shared", {2, 4}, u"burst"));

    const auto result = importProfile(exportPath("b.pro"), settings(), macros());
    ASSERT_TRUE(result.ok()) << result.message;
    EXPECT_TRUE(result.saved) << result.saveError;
    // Two buttons with the same name and the same steps still get a macro each; they are not
    // merged.
    EXPECT_EQ(result.macroPositions, (std::vector<int>{1, 2}));

    const ProfileRecord imported = settings().profileAt(size_t(result.position));
    EXPECT_EQ(fieldText(imported.buttons[2].macroName), u"burst_1");
    EXPECT_EQ(fieldText(imported.buttons[4].macroName), u"burst_2");
    // The 99 written by profileWithMacroButtons is now the position of the button's own macro in
    // this list.
    EXPECT_EQ(imported.buttons[2].macroIndex, 1);
    EXPECT_EQ(imported.buttons[4].macroIndex, 2);

    // Stops the test before position 2 is read from a shorter list.
    ASSERT_EQ(macros().count(), 3u);
    const MacroRecord& made = macros().macros()[2];
    EXPECT_EQ(fieldText(made.name), u"burst_2");
    // The new macro takes its loop count from button 4, not from a default: 3 + 4 = 7.
    EXPECT_EQ(made.loopCount, 3 + 4);
    EXPECT_EQ(made.eventCount, 6);
    EXPECT_EQ(std::memcmp(made.events, imported.buttons[4].macroEvents, sizeof made.events), 0);
    EXPECT_EQ(readBytes(macroPath()).size(), 3u * 240u) << "macro.data is saved when macros were made";
}

TEST_F(ProfileFilesTest, AProfileWithoutMacroButtonsDoesNotWriteTheMacroFile) {
    loadBoth();
    writeRecordFile(exportPath("plain.pro"), namedProfile(u"Plain"));
    const auto result = importProfile(exportPath("plain.pro"), settings(), macros());
    ASSERT_TRUE(result.ok());
    // Loading with no macro file does not create one either, so its absence here covers both
    // loadBoth and the import.
    EXPECT_FALSE(std::filesystem::exists(macroPath()));
    EXPECT_EQ(macros().count(), 0u);
}

TEST_F(ProfileFilesTest, LongNamesAreShortenedToFitTheirFields) {
    loadBoth();
    // 23 units is the longest name that leaves room for a terminator in a field of 24, so the
    // imported name clashes once it is cut to fit.
    macros().appendMacro(namedMacro(std::u16string(23, u'm')));
    // The name fields are full with no terminator: 100 and 24 units.
    ProfileRecord record = profileWithMacroButtons(u"", {0}, u"");
    std::fill(std::begin(record.name), std::end(record.name), u'p');
    std::fill(std::begin(record.buttons[0].macroName), std::end(record.buttons[0].macroName), u'm');
    writeRecordFile(exportPath("long.pro"), record);

    const auto result = importProfile(exportPath("long.pro"), settings(), macros());
    ASSERT_TRUE(result.ok());
    // One unit is given up for the terminator, 100 - 1 = 99. Nothing else has this name, so no
    // suffix is needed.
    EXPECT_EQ(result.name, std::u16string(99, u'p'));
    const ProfileRecord imported = settings().profileAt(1);
    // The suffix has to fit in the 23 usable units as well, so the base is cut further: 21 + 2 =
    // 23. The button and its macro must end up with the same name.
    EXPECT_EQ(fieldText(imported.buttons[0].macroName), std::u16string(21, u'm') + u"_1");
    EXPECT_EQ(fieldText(macros().macros()[1].name), std::u16string(21, u'm') + u"_1");
}

TEST_F(ProfileFilesTest, ShortOrMissingFilesAreRefusedAndChangeNothing) {
    loadBoth();
    // Read after loadBoth, since that first load writes a new settings file.
    const std::vector<std::byte> settingsBefore = readBytes(settingsPath());
    struct Case {
        std::string file;
        size_t size; // bytes written; SIZE_MAX: no file at all
        FileStatus expected;
    };
    const Case cases[] = {
        {"empty.pro", 0, FileStatus::TooShort},
        {"short.pro", 32995, FileStatus::TooShort},
        {"absent.pro", SIZE_MAX, FileStatus::OpenFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        if (c.size != SIZE_MAX) {
            // Carries two macro buttons, so an import that made macros before it had checked the
            // length would show up in the macro count.
            ProfileRecord record = profileWithMacroButtons(u"Short", {0, 1}, u"Macro");
            std::vector<std::byte> bytes;
            appendBytes(bytes, record);
            // Cuts the full record down to nothing, or to 32995 bytes, one short of the 32996
            // required.
            bytes.resize(c.size);
            writeBytes(exportPath(c.file), bytes);
        }
        const auto result = importProfile(exportPath(c.file), settings(), macros());
        EXPECT_EQ(result.status, c.expected);
        EXPECT_FALSE(result.message.empty());
        EXPECT_EQ(settings().profileCount(), 1u);
        EXPECT_EQ(macros().count(), 0u);
        EXPECT_FALSE(settings().changedSinceSave());
    }
    std::filesystem::create_directories(exportPath("folder.pro"));
    // A folder counts as a file that cannot be opened, not as one that is too short.
    EXPECT_EQ(importProfile(exportPath("folder.pro"), settings(), macros()).status, FileStatus::OpenFailed);
    EXPECT_EQ(readBytes(settingsPath()), settingsBefore);
    EXPECT_FALSE(std::filesystem::exists(macroPath()));
}

TEST_F(ProfileFilesTest, MacroExportAndImportRoundTripWithAUniqueName) {
    loadBoth();
    macros().appendMacro(namedMacro(u"Combo", 4));
    ASSERT_TRUE(macros().saveMacros());
    // Same letters as Combo in another case, which is enough to clash and become COMBO_1.
    MacroRecord exported = namedMacro(u"COMBO", 9);
    exported.loopCount = 5;
    ASSERT_TRUE(exportMacro(exportPath("c.macro"), exported).ok());
    EXPECT_EQ(readBytes(exportPath("c.macro")).size(), 240u);

    const auto result = importMacro(exportPath("c.macro"), macros());
    ASSERT_TRUE(result.ok()) << result.message;
    EXPECT_TRUE(result.saved);
    EXPECT_EQ(result.name, u"COMBO_1");
    EXPECT_EQ(result.position, 1);
    // Two records of 240 bytes: the import has saved the list itself, without a call to saveMacros
    // here.
    EXPECT_EQ(readBytes(macroPath()).size(), 480u);
    // Apart from the new name, the imported record must equal the exported one byte for byte, loop
    // count of 5 included.
    MacroRecord expected = exported;
    copyToField(expected.name, u"COMBO_1");
    EXPECT_TRUE(sameBytes(macros().macros()[1], expected));
}

TEST_F(ProfileFilesTest, AShortMacroFileIsRefused) {
    loadBoth();
    // One byte short of a 240-byte macro record.
    writeBytes(exportPath("s.macro"), std::vector<std::byte>(239, std::byte{1}));
    const auto result = importMacro(exportPath("s.macro"), macros());
    EXPECT_EQ(result.status, FileStatus::TooShort);
    EXPECT_EQ(macros().count(), 0u);
    EXPECT_FALSE(std::filesystem::exists(macroPath()));
}

} // namespace
} // namespace velkaro::test
