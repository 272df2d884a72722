// SPDX-License-Identifier: GPL-3.0-or-later
#include "profiles/macro_store.h"
#include "profiles/settings_store.h"

#include <filesystem>
#include <fstream>

#include "common/debug_capture.h"
#include "platform/atomic_file.h"
#include "store_fixture.h"

namespace velkaro::test {
namespace {

class SettingsStoreTest : public StoreFixture {
  protected:
    std::vector<std::u16string> names(const SettingsStore& store) const { return store.profileNames(); }
};

TEST_F(SettingsStoreTest, FirstRunWritesOneDefaultProfileAndStartsAFullApply) {
    SettingsStore store(folder_, texts_);
    const SettingsLoadReport report = store.loadSettings();
    EXPECT_TRUE(report.firstRun);
    EXPECT_TRUE(report.savedNewFile);
    EXPECT_FALSE(report.keptDamagedFile);

    const auto bytes = readBytes(settingsPath());
    ASSERT_EQ(bytes.size(), 197980u);
    ProfileRecord expected = newProfileRecord();
    copyToField(expected.name, u"Profile1");
    EXPECT_EQ(bytes, settingsFile(0, {expected}));

    EXPECT_EQ(store.currentProfile(), 0);
    EXPECT_EQ(names(store), std::vector<std::u16string>{u"Profile1"});
    EXPECT_TRUE(store.fullApplyPending());
    EXPECT_TRUE(sameBytes(store.lastAppliedCopy(), expected));
    EXPECT_FALSE(store.changedSinceSave());
}

TEST_F(SettingsStoreTest, LoadKeepsEveryByteAndSelectsTheStoredProfile) {
    std::vector<ProfileRecord> profiles{namedProfile(u"One"), namedProfile(u"Two"), namedProfile(u"Three")};
    // Bytes the program never interprets must survive a load and a save.
    std::memset(profiles[1].reservedTail, 0x5A, sizeof profiles[1].reservedTail);
    profiles[2].reservedText1[3] = u'q';
    profiles[2].buttons[17].zero70[500] = 0x77;
    const auto original = settingsFile(2, profiles, std::byte{0xA5});
    writeBytes(settingsPath(), original);

    SettingsStore store(folder_, texts_);
    const SettingsLoadReport report = store.loadSettings();
    EXPECT_FALSE(report.firstRun);
    EXPECT_EQ(report.profilesRead, 3u);
    EXPECT_EQ(store.currentProfile(), 2);
    EXPECT_EQ(std::u16string(fieldText(store.currentCopy().name)), u"Three");
    EXPECT_TRUE(sameBytes(store.lastAppliedCopy(), profiles[2]));
    EXPECT_FALSE(store.changedSinceSave()) << "a clean load matches the file";
    EXPECT_EQ(readBytes(settingsPath()), original) << "loading a good file does not rewrite it";

    ASSERT_TRUE(store.saveSettings());
    EXPECT_EQ(readBytes(settingsPath()), original);
}

struct DamagedCase {
    const char* what;
    size_t records;         // complete records written
    size_t extraBytes;      // bytes of a partial record after them
    int32_t storedPosition; // currentProfile in the header
    size_t expectedProfiles;
    int expectedCurrent;
    bool expectReset;
};

TEST_F(SettingsStoreTest, DamagedFilesKeepEveryCompleteRecord) {
    const DamagedCase cases[] = {
        {"partial last record", 2, 1000, 1, 2, 1, false},
        {"one stray byte after the record", 1, 1, 0, 1, 0, false},
        {"position past the end", 3, 0, 3, 3, 0, true},
        {"negative position", 2, 0, -1, 2, 0, true},
        {"huge position and a partial record", 2, 32995, 0x7FFFFFFF, 2, 0, true},
    };
    for (const DamagedCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(folder_);
        std::vector<ProfileRecord> profiles;
        for (size_t i = 0; i < c.records; ++i)
            profiles.push_back(namedProfile(u"P" + std::u16string(1, char16_t(u'0' + i))));
        auto bytes = settingsFile(c.storedPosition, profiles);
        bytes.insert(bytes.end(), c.extraBytes, std::byte{0xEE});
        writeBytes(settingsPath(), bytes);

        SettingsStore store(folder_, texts_);
        const SettingsLoadReport report = store.loadSettings();
        EXPECT_FALSE(report.firstRun);
        EXPECT_EQ(report.droppedTrailingBytes, c.extraBytes);
        EXPECT_EQ(report.currentProfileReset, c.expectReset);
        ASSERT_EQ(store.profileCount(), c.expectedProfiles);
        EXPECT_EQ(store.currentProfile(), c.expectedCurrent);
        for (size_t i = 0; i < c.records; ++i)
            EXPECT_TRUE(sameBytes(store.profileAt(i), profiles[i]));
        EXPECT_EQ(readBytes(settingsPath()), bytes) << "the file is only repaired by a save";

        // The repair counts as a change, so the teardown save writes the clean file.
        EXPECT_TRUE(store.changedSinceSave());
        ASSERT_TRUE(store.saveIfChanged());
        EXPECT_EQ(readBytes(settingsPath()), settingsFile(c.expectedCurrent, profiles));
    }
}

TEST_F(SettingsStoreTest, AFileWithoutACompleteProfileIsKeptAsideAndFirstRunFollows) {
    const size_t sizes[] = {1, 4, kSettingsHeaderSize - 1, kSettingsHeaderSize, kSettingsHeaderSize + 32995};
    for (size_t size : sizes) {
        SCOPED_TRACE(size);
        std::filesystem::remove_all(folder_);
        const std::vector<std::byte> damaged(size, std::byte{0x42});
        writeBytes(settingsPath(), damaged);

        SettingsStore store(folder_, texts_);
        const SettingsLoadReport report = store.loadSettings();
        EXPECT_TRUE(report.firstRun);
        ASSERT_TRUE(report.keptDamagedFile);
        EXPECT_EQ(report.damagedFilePath, settingsPath() + ".damaged");
        EXPECT_EQ(readBytes(report.damagedFilePath), damaged) << "the user's bytes are kept";
        EXPECT_EQ(readBytes(settingsPath()).size(), 197980u);
        EXPECT_EQ(names(store), std::vector<std::u16string>{u"Profile1"});
    }
}

TEST_F(SettingsStoreTest, AnUnreadableFileIsKeptAsideBeforeTheFirstRunSave) {
    // A link to itself cannot be opened, whoever runs the test.
    std::filesystem::create_directories(folder_ + "ms_2");
    std::filesystem::create_symlink("pro.data", settingsPath());
    SettingsStore store(folder_, texts_);
    const SettingsLoadReport report = store.loadSettings();
    EXPECT_TRUE(report.firstRun);
    ASSERT_TRUE(report.keptDamagedFile);
    EXPECT_EQ(report.damagedFilePath, settingsPath() + ".unreadable");
    EXPECT_TRUE(std::filesystem::is_symlink(report.damagedFilePath));
    EXPECT_EQ(readBytes(settingsPath()).size(), 197980u);
}

TEST_F(SettingsStoreTest, AnEmptyFileIsReplacedAsOnFirstRun) {
    writeBytes(settingsPath(), {});
    SettingsStore store(folder_, texts_);
    const SettingsLoadReport report = store.loadSettings();
    EXPECT_TRUE(report.firstRun);
    EXPECT_FALSE(report.keptDamagedFile);
    EXPECT_EQ(readBytes(settingsPath()).size(), 197980u);
}

TEST_F(SettingsStoreTest, AFolderWhereTheFileGoesGivesAWorkingStoreThatCannotSave) {
    std::filesystem::create_directories(settingsPath() + "/something");
    SettingsStore store(folder_, texts_);
    const SettingsLoadReport report = store.loadSettings();
    EXPECT_TRUE(report.firstRun);
    EXPECT_FALSE(report.savedNewFile);
    EXPECT_FALSE(report.keptDamagedFile);
    EXPECT_EQ(store.profileCount(), 1u);
    EXPECT_TRUE(store.changedSinceSave());
    EXPECT_TRUE(std::filesystem::is_directory(settingsPath() + "/something"));
}

TEST_F(SettingsStoreTest, DeletedDataFolderIsCreatedAgainByTheNextSave) {
    SettingsStore store(folder_, texts_);
    store.loadSettings();
    std::filesystem::remove_all(folder_);
    store.editCurrent([](ProfileRecord& current) { current.lightBrightness = 3; });
    ASSERT_TRUE(store.saveSettings());
    const auto bytes = readBytes(settingsPath());
    ASSERT_EQ(bytes.size(), 197980u);
    ProfileRecord saved;
    std::memcpy(&saved, bytes.data() + kSettingsHeaderSize, sizeof saved);
    EXPECT_EQ(saved.lightBrightness, 3);
}

TEST_F(SettingsStoreTest, AFailedSaveChangesNothingAndTheNextOneSucceeds) {
    SettingsStore store(folder_, texts_);
    store.loadSettings();
    const auto before = readBytes(settingsPath());
    store.editCurrent([](ProfileRecord& current) { current.pollingRate = 2; });

    // A folder standing where the file must go.
    std::filesystem::remove(settingsPath());
    std::filesystem::create_directories(settingsPath() + "/blocker");
    EXPECT_FALSE(store.saveSettings());
    EXPECT_FALSE(store.saveIfChanged());
    EXPECT_TRUE(store.changedSinceSave());
    EXPECT_EQ(store.currentCopy().pollingRate, 2);
    EXPECT_EQ(filesIn(folder_ + "ms_2"), std::vector<std::string>{"pro.data"}) << "no temporary left behind";

    std::filesystem::remove_all(settingsPath());
    ASSERT_TRUE(store.saveIfChanged());
    EXPECT_FALSE(store.changedSinceSave());
    EXPECT_EQ(readBytes(settingsPath()).size(), before.size());
}

TEST_F(SettingsStoreTest, APlainFileWhereTheSubfolderGoesMakesSavesFail) {
    SettingsStore store(folder_, texts_);
    store.loadSettings();
    std::filesystem::remove_all(folder_ + "ms_2");
    writeBytes(folder_ + "ms_2", {std::byte{1}});
    EXPECT_FALSE(store.saveSettings());
    EXPECT_EQ(readBytes(folder_ + "ms_2"), std::vector<std::byte>{std::byte{1}});
}

// A failed save says why, in the debug log and in saveError(); a save that works clears it.
TEST_F(SettingsStoreTest, AFailedSaveLeavesADebugLineWithItsCause) {
    SettingsStore store(folder_, texts_);
    testing::DebugCapture log;
    EXPECT_FALSE(store.saveSettings());
    EXPECT_EQ(store.saveError(), "the file has not been read yet");
    EXPECT_NE(log.find({"the settings were not saved: the file has not been read yet"}), "");

    store.loadSettings();
    std::filesystem::remove(settingsPath());
    std::filesystem::create_directories(settingsPath() + "/inside");
    EXPECT_FALSE(store.saveSettings());
    const std::string folderInTheWay =
        settingsPath() + ": is a folder, not a regular file; nothing was written";
    EXPECT_EQ(store.saveError(), folderInTheWay);
    EXPECT_NE(log.find({"the settings were not saved: " + folderInTheWay}), "");

    std::filesystem::remove_all(folder_ + "ms_2");
    writeBytes(folder_ + "ms_2", {std::byte{1}});
    EXPECT_FALSE(store.saveSettings());
    EXPECT_EQ(store.saveError(), folder_ + "ms_2/: cannot be made a folder: File exists");

    std::filesystem::remove(folder_ + "ms_2");
    EXPECT_TRUE(store.saveSettings());
    EXPECT_EQ(store.saveError(), "");
}

TEST_F(SettingsStoreTest, NothingIsSavedBeforeTheFileWasRead) {
    const auto original = settingsFile(0, {namedProfile(u"Mine")});
    writeBytes(settingsPath(), original);
    SettingsStore store(folder_, texts_);
    EXPECT_FALSE(store.saveSettings());
    store.editCurrent([](ProfileRecord& current) { current.wakeup = 0; });
    EXPECT_FALSE(store.saveIfChanged());
    EXPECT_EQ(readBytes(settingsPath()), original);
}

TEST_F(SettingsStoreTest, LoadSweepsTemporariesOfAnInterruptedSave) {
    writeBytes(settingsPath(), settingsFile(0, {namedProfile(u"Mine")}));
    writeBytes(folder_ + "ms_2/.pro.data.velkaro-tmp-12-0-5", std::vector<std::byte>(100));
    SettingsStore store(folder_, texts_);
    EXPECT_EQ(store.loadSettings().sweptTemporaries, 1u);
    EXPECT_EQ(filesIn(folder_ + "ms_2"), std::vector<std::string>{"pro.data"});
}

TEST_F(SettingsStoreTest, ALinkedPrivateProDataStaysLinkedAndPrivate) {
    // The user keeps pro.data in a synced folder, readable by nobody else.
    const std::string synced = root_ + "/synced/pro.data";
    writeBytes(synced, settingsFile(0, {namedProfile(u"Mine")}));
    std::filesystem::permissions(synced,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::filesystem::create_directories(folder_ + "ms_2");
    std::filesystem::create_symlink(synced, settingsPath());
    writeBytes(root_ + "/synced/.pro.data.velkaro-tmp-12-0-5", std::vector<std::byte>(100));

    SettingsStore store(folder_, texts_);
    EXPECT_EQ(store.loadSettings().sweptTemporaries, 1u) << "the sweep looks beside the linked file";
    ASSERT_TRUE(store.renameCurrent(u"Renamed"));
    ASSERT_TRUE(store.saveSettings());
    EXPECT_TRUE(std::filesystem::is_symlink(settingsPath()));
    EXPECT_EQ(readBytes(synced), settingsFile(0, {namedProfile(u"Renamed")}));
    EXPECT_EQ(std::filesystem::status(synced).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(filesIn(root_ + "/synced"), std::vector<std::string>{"pro.data"});
}

TEST_F(SettingsStoreTest, CurrentAndLastAppliedAreCopiedTogether) {
    SettingsStore store(folder_, texts_);
    store.loadSettings();
    store.editCurrentAndLastApplied([](ProfileRecord& current, ProfileRecord& last) {
        current.dpiStage = 2;
        last.dpiStage = 4;
    });
    const auto [current, last] = store.currentAndLastAppliedCopy();
    EXPECT_TRUE(sameBytes(current, store.currentCopy()));
    EXPECT_TRUE(sameBytes(last, store.lastAppliedCopy()));
    EXPECT_EQ(current.dpiStage, 2);
    EXPECT_EQ(last.dpiStage, 4);
}

TEST_F(SettingsStoreTest, ChangeMarkerFollowsEditsAndSaves) {
    SettingsStore store(folder_, texts_);
    store.loadSettings();
    EXPECT_FALSE(store.changedSinceSave());
    EXPECT_TRUE(store.saveIfChanged());

    store.setLastApplied(store.currentCopy());
    store.setFullApplyPending();
    EXPECT_FALSE(store.changedSinceSave()) << "nothing of the file changed";

    store.editCurrentAndLastApplied([](ProfileRecord& current, ProfileRecord& last) {
        current.dpiStage = 4;
        last.dpiStage = 4;
    });
    EXPECT_TRUE(store.changedSinceSave());
    EXPECT_EQ(store.lastAppliedCopy().dpiStage, 4);
    ASSERT_TRUE(store.saveIfChanged());
    EXPECT_FALSE(store.changedSinceSave());

    // Profile changes while no mouse is connected are saved by the teardown's saveIfChanged.
    store.addDefaultProfile();
    EXPECT_TRUE(store.changedSinceSave());
    ASSERT_TRUE(store.saveIfChanged());
    SettingsStore reread(folder_, texts_);
    reread.loadSettings();
    EXPECT_EQ(reread.profileCount(), 2u);
    EXPECT_EQ(reread.currentCopy().dpiStage, 4);
}

TEST_F(SettingsStoreTest, FullApplyPendingIsTakenOnce) {
    SettingsStore store(folder_, texts_);
    store.loadSettings();
    EXPECT_TRUE(store.takeFullApplyPending());
    EXPECT_FALSE(store.takeFullApplyPending());
    EXPECT_FALSE(store.fullApplyPending());
    store.addDefaultProfile();
    EXPECT_FALSE(store.fullApplyPending()) << "adding does not switch";
    ASSERT_TRUE(store.selectProfile(1));
    EXPECT_TRUE(store.takeFullApplyPending());
    EXPECT_FALSE(store.selectProfile(2));
    EXPECT_FALSE(store.selectProfile(-1));
    EXPECT_EQ(store.currentProfile(), 1);
    EXPECT_FALSE(store.fullApplyPending());
}

TEST_F(SettingsStoreTest, DefaultProfilesAreNumberedAndMadeUnique) {
    SettingsStore store(folder_, texts_);
    store.loadSettings();                           // Profile1
    store.appendProfile(namedProfile(u"profile3")); // taken before its turn
    EXPECT_EQ(std::u16string(fieldText(store.addDefaultProfile().name)), u"Profile3_1");
    EXPECT_EQ(std::u16string(fieldText(store.addDefaultProfile().name)), u"Profile4");
    EXPECT_EQ(names(store),
              (std::vector<std::u16string>{u"Profile1", u"profile3", u"Profile3_1", u"Profile4"}));
    EXPECT_EQ(store.currentProfile(), 0);
    EXPECT_TRUE(store.findName(u"PROFILE4"));
    EXPECT_EQ(store.findNamePosition(u"PROFILE3"), std::optional<size_t>(1));
    EXPECT_EQ(store.findNamePosition(u"Profile3_1"), std::optional<size_t>(2));
    EXPECT_EQ(store.findNamePosition(u"Profile3_"), std::nullopt);
    EXPECT_EQ(store.makeUniqueName(u"Profile1"), u"Profile1_1");
}

TEST_F(SettingsStoreTest, RemovingKeepsTheCurrentRecordOrMovesToItsNeighbour) {
    struct Case {
        int current;
        int removed;
        int expectedCurrent;
        std::u16string_view expectedName;
        bool switches;
    };
    const Case cases[] = {
        {2, 2, 1, u"B", true}, // the last one: its predecessor
        {0, 0, 0, u"B", true}, // the first one: the former second
        {1, 1, 1, u"C", true},
        {2, 0, 1, u"C", false}, // before the current one: the same record stays current
        {0, 2, 0, u"A", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.removed);
        std::filesystem::remove_all(folder_);
        writeBytes(settingsPath(),
                   settingsFile(c.current, {namedProfile(u"A"), namedProfile(u"B"), namedProfile(u"C")}));
        SettingsStore store(folder_, texts_);
        store.loadSettings();
        store.takeFullApplyPending();
        ASSERT_TRUE(store.removeProfile(c.removed));
        EXPECT_EQ(store.currentProfile(), c.expectedCurrent);
        EXPECT_EQ(std::u16string(fieldText(store.currentCopy().name)), c.expectedName);
        EXPECT_EQ(store.fullApplyPending(), c.switches);
    }
}

TEST_F(SettingsStoreTest, TheLastProfileCannotBeRemoved) {
    SettingsStore store(folder_, texts_);
    store.loadSettings();
    EXPECT_FALSE(store.removeProfile(0));
    EXPECT_FALSE(store.removeProfile(5));
    EXPECT_EQ(store.profileCount(), 1u);
}

TEST_F(SettingsStoreTest, RenameRefusesNamesThatDoNotFit) {
    SettingsStore store(folder_, texts_);
    store.loadSettings();
    EXPECT_TRUE(store.renameCurrent(std::u16string(99, u'n')));
    EXPECT_EQ(fieldText(store.currentCopy().name).size(), 99u);
    EXPECT_FALSE(store.renameCurrent(std::u16string(100, u'm')));
    EXPECT_EQ(fieldText(store.currentCopy().name), std::u16string(99, u'n'));
}

TEST_F(SettingsStoreTest, AppendNamedUniquelyShortensALongImportedName) {
    SettingsStore store(folder_, texts_);
    store.loadSettings();
    ProfileRecord record = newProfileRecord();
    // A name with no terminator in its field: 100 units, one too many.
    std::fill(std::begin(record.name), std::end(record.name), u'w');
    const int position = store.appendProfileNamedUniquely(record);
    EXPECT_EQ(position, 1);
    EXPECT_EQ(fieldText(record.name), std::u16string(99, u'w'));
    EXPECT_EQ(store.profileNames()[1], std::u16string(99, u'w'));
}

} // namespace
} // namespace velkaro::test

namespace velkaro::test {
namespace {

// Files larger than the stores keep are set aside unread (sparse files: nothing is written to disk).
TEST_F(SettingsStoreTest, AFailingSaveIsToldOnceUntilASaveWorksAgain) {
    SettingsStore store(folder_, texts_);
    MacroStore macros(folder_, texts_);
    int settingsTold = 0;
    int macrosTold = 0;
    std::string cause;
    store.setSaveFailureListener([&] {
        ++settingsTold;
        cause = store.saveError();
    });
    macros.setSaveFailureListener([&] { ++macrosTold; });
    store.loadSettings();
    macros.loadMacros();
    std::filesystem::remove_all(folder_ + "ms_2");
    writeBytes(folder_ + "ms_2", {std::byte{1}});
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(store.saveSettings());
        EXPECT_FALSE(macros.saveMacros());
    }
    EXPECT_EQ(settingsTold, 1) << "told once, not once per retry";
    EXPECT_EQ(macrosTold, 1);
    EXPECT_NE(cause.find(folder_ + "ms_2"), std::string::npos) << cause;
    EXPECT_NE(cause.find("cannot be made a folder"), std::string::npos) << cause;

    std::filesystem::remove(folder_ + "ms_2");
    EXPECT_TRUE(store.saveSettings());
    EXPECT_TRUE(macros.saveMacros());
    std::filesystem::remove_all(folder_ + "ms_2");
    writeBytes(folder_ + "ms_2", {std::byte{1}});
    EXPECT_FALSE(store.saveSettings());
    EXPECT_FALSE(macros.saveMacros());
    EXPECT_EQ(settingsTold, 2) << "a new failure after a save that worked is told again";
    EXPECT_EQ(macrosTold, 2);
}

TEST_F(SettingsStoreTest, FilesLargerThanAnyStoreKeepsAreSetAsideBeforeTheyAreRead) {
    std::filesystem::create_directories(folder_ + "ms_2");
    for (const auto& [path, size] : {std::pair{settingsPath(), kMaxSettingsFileSize + 1},
                                     std::pair{macroPath(), kMaxMacroFileSize + kMacroRecordSize}}) {
        { std::ofstream(path, std::ios::binary).put('x'); }
        std::filesystem::resize_file(path, size);
    }
    SettingsStore store(folder_, texts_);
    const SettingsLoadReport report = store.loadSettings();
    EXPECT_TRUE(report.tooLarge);
    EXPECT_TRUE(report.firstRun);
    EXPECT_EQ(report.damagedFilePath, settingsPath() + ".damaged");
    EXPECT_EQ(std::filesystem::file_size(settingsPath() + ".damaged"), kMaxSettingsFileSize + 1);
    EXPECT_EQ(store.profileCount(), 1u);

    MacroStore macros(folder_, texts_);
    const MacroLoadReport macroReport = macros.loadMacros();
    EXPECT_TRUE(macroReport.tooLarge);
    EXPECT_EQ(macroReport.damagedFilePath, macroPath() + ".damaged");
    EXPECT_EQ(macros.count(), 0u);

    // The largest kept file still loads whole.
    std::filesystem::remove(settingsPath());
    { std::ofstream(settingsPath(), std::ios::binary).put('\0'); }
    std::filesystem::resize_file(settingsPath(), kMaxSettingsFileSize);
    SettingsStore full(folder_, texts_);
    EXPECT_FALSE(full.loadSettings().tooLarge);
    EXPECT_EQ(full.profileCount(), kMaxProfiles);
}

} // namespace
} // namespace velkaro::test
