// SPDX-License-Identifier: GPL-3.0-or-later
// The read-only loads: the same lists as the writing loads, and nothing on disk touched.

#include <filesystem>
#include <functional>
#include <map>

#include "profiles/macro_store.h"
#include "profiles/settings_store.h"
#include "store_fixture.h"

namespace velkaro::test {
namespace {

namespace fs = std::filesystem;

// Everything under a folder: kind, bytes of files and targets of links, by relative path.
std::map<std::string, std::string> treeOf(const std::string& root) {
    std::map<std::string, std::string> tree;
    // With an error code the walk does not throw: a root that is missing or unreadable ends the
    // loop and leaves the map with what was gathered so far.
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        const std::string name = path.lexically_relative(root).string();
        // Looks at the entry itself without following links. The tests use a link that points to
        // itself, which could not be resolved.
        const fs::file_status status = it->symlink_status();
        if (fs::is_symlink(status)) {
            tree[name] = "link " + fs::read_symlink(path).string();
        } else if (fs::is_directory(status)) {
            tree[name] = "folder";
        } else {
            const std::vector<std::byte> bytes = readBytes(path.string());
            // Built with an explicit length, because the records contain zero bytes that would
            // otherwise end the string early.
            tree[name] = "file " + std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        }
    }
    return tree;
}

// What a load leaves in memory, to compare a read-only load with a writing one.
struct SettingsState {
    // Copies, not references, so that a snapshot stays as it was while the store it came from is
    // edited further.
    std::vector<ProfileRecord> profiles;
    int current = 0;
    ProfileRecord lastApplied{};
    bool fullApplyPending = false;
    std::vector<std::byte> headerReserved;
};

SettingsState stateOf(const SettingsStore& store) {
    return {store.profilesCopy(), store.currentProfile(), store.lastAppliedCopy(), store.fullApplyPending(),
            store.headerReservedCopy()};
}

void expectSameState(const SettingsState& readOnly, const SettingsState& writing) {
    // Guards the indexing below. A failed ASSERT leaves only this helper; the calling test carries
    // on.
    ASSERT_EQ(readOnly.profiles.size(), writing.profiles.size());
    for (size_t i = 0; i < readOnly.profiles.size(); ++i)
        EXPECT_TRUE(sameBytes(readOnly.profiles[i], writing.profiles[i])) << "profile " << i;
    EXPECT_EQ(readOnly.current, writing.current);
    EXPECT_TRUE(sameBytes(readOnly.lastApplied, writing.lastApplied));
    EXPECT_EQ(readOnly.fullApplyPending, writing.fullApplyPending);
    EXPECT_EQ(readOnly.headerReserved, writing.headerReserved);
}

class ReadOnlyLoadTest : public StoreFixture {
  protected:
    // Compares inside EXPECT_TRUE instead of using EXPECT_EQ, so that a failure prints the short
    // form from describe and not the full contents of every file.
    void expectDiskAsBefore(const std::map<std::string, std::string>& before, const char* when) const {
        const std::map<std::string, std::string> after = treeOf(root_);
        EXPECT_TRUE(after == before) << when << "\nbefore:\n"
                                     << describe(before) << "after:\n"
                                     << describe(after);
    }
    // Prints the kind, which is the text up to the first space, and the length of the whole entry.
    // A file of 100 bytes shows as file, 105, since the prefix counts too; a folder has no space,
    // so its text is taken whole.
    static std::string describe(const std::map<std::string, std::string>& tree) {
        std::string out;
        for (const auto& [name, what] : tree)
            out += "  " + name + ": " + what.substr(0, what.find(' ')) + ", " + std::to_string(what.size()) +
                   "\n";
        return out;
    }
    // Makes a path that exists but cannot be opened, as following the link leads back to itself.
    // Unlike removed permissions, this also stops root.
    void selfLink(const std::string& path) const {
        fs::create_directories(fs::path(path).parent_path());
        fs::create_symlink(fs::path(path).filename(), path);
    }
};

struct SettingsCase {
    const char* what;
    std::function<void()> prepare;
    // True when no whole profile can be read, so that the store falls back to the default one in
    // memory.
    bool firstRun;
    std::vector<std::u16string> names;
    int current;
    // Bytes left over after the last whole record, or the size of the whole file when it holds no
    // profile at all.
    size_t droppedTrailingBytes;
    bool currentProfileReset;
};

TEST_F(ReadOnlyLoadTest, SettingsAreReadLikeLoadSettingsAndNothingOnDiskChanges) {
    const ProfileRecord a = namedProfile(u"A"), b = namedProfile(u"B"), c = namedProfile(u"C");
    // Takes the bytes by value, so the padding goes on a copy and the caller's data stays as it
    // was. The 0xEE bytes stand for a record that was cut off.
    auto write = [this](std::vector<std::byte> bytes, size_t extra = 0) {
        bytes.insert(bytes.end(), extra, std::byte{0xEE});
        writeBytes(settingsPath(), bytes);
    };
    const std::vector<std::u16string> firstRunNames{u"Profile1"};
    // The prepare functions capture locals by reference and run later, in the loop, while those
    // locals still exist. Each starts from a removed data folder and builds what it needs.
    const SettingsCase cases[] = {
        {"no data folder", [] {}, true, firstRunNames, 0, 0, false},
        {"an empty store folder", [&] { fs::create_directories(folder_ + "ms_2"); }, true, firstRunNames, 0,
         0, false},
        {"an empty file", [&] { write({}); }, true, firstRunNames, 0, 0, false},
        {"a short file", [&] { write(std::vector<std::byte>(4, std::byte{0x42})); }, true, firstRunNames, 0,
         4, false},
        {"a header without a profile", [&] { write(settingsFile(0, {}), 32995); }, true, firstRunNames, 0,
         kSettingsHeaderSize + 32995, false},
        {"a file that cannot be opened", [&] { selfLink(settingsPath()); }, true, firstRunNames, 0, 0, false},
        {"a folder where the file goes", [&] { fs::create_directories(settingsPath() + "/inside"); }, true,
         firstRunNames, 0, 0, false},
        {"three profiles",
         [&] {
             write(settingsFile(2, {a, b, c}, std::byte{0xA5}));
         },
         false,
         {u"A", u"B", u"C"},
         2,
         0,
         false},
        {"a partial last record",
         [&] {
             // Two whole records and 1000 bytes that cannot form a third: both profiles are kept,
             // position 1 stays valid and the 1000 bytes are reported as dropped.
             write(settingsFile(1, {a, b}), 1000);
         },
         false,
         {u"A", u"B"},
         1,
         1000,
         false},
        {"position past the end",
         [&] {
             // Three profiles have positions 0 to 2, so 3 is the first invalid one. The profiles
             // are kept and the position falls back to 0.
             write(settingsFile(3, {a, b, c}));
         },
         false,
         {u"A", u"B", u"C"},
         0,
         0,
         true},
        {"negative position",
         [&] {
             // The position is a signed number in the file, so a value below zero needs the same
             // reset as one that is too large.
             write(settingsFile(-1, {a, b}));
         },
         false,
         {u"A", u"B"},
         0,
         0,
         true},
        {"leftovers of an interrupted save",
         [&] {
             write(settingsFile(0, {a}));
             // Named like a temporary file of the store. The read-only load must leave it where it
             // is and report no swept files.
             writeBytes(folder_ + "ms_2/.pro.data.velkaro-tmp-12-0-5", std::vector<std::byte>(100));
         },
         false,
         {u"A"},
         0,
         0,
         false},
    };
    for (const SettingsCase& k : cases) {
        SCOPED_TRACE(k.what);
        // The writing load at the end of the previous round may have created or changed files, so
        // each case begins with the folder gone.
        fs::remove_all(folder_);
        k.prepare();
        // Taken after the case is set up but before the store exists, so that anything the
        // constructor did to the disk would be noticed too.
        const std::map<std::string, std::string> before = treeOf(root_);

        SettingsStore store(folder_, texts_);
        const SettingsLoadReport report = store.loadSettingsReadOnly();
        expectDiskAsBefore(before, "after the read-only load");
        EXPECT_EQ(report.firstRun, k.firstRun);
        EXPECT_EQ(report.droppedTrailingBytes, k.droppedTrailingBytes);
        EXPECT_EQ(report.currentProfileReset, k.currentProfileReset);
        // A first run reads nothing from disk, although the list then holds one profile: Profile1
        // is made in memory and does not count as read.
        EXPECT_EQ(report.profilesRead, k.firstRun ? 0 : k.names.size());
        // This and the next three checks cover the parts of the report that describe changes on
        // disk, which must stay at their empty values here.
        EXPECT_FALSE(report.savedNewFile);
        EXPECT_FALSE(report.keptDamagedFile);
        EXPECT_EQ(report.damagedFilePath, "");
        EXPECT_EQ(report.sweptTemporaries, 0u);
        EXPECT_EQ(store.lastLoadReport().droppedTrailingBytes, report.droppedTrailingBytes);
        EXPECT_EQ(store.profileNames(), k.names);
        EXPECT_EQ(store.currentProfile(), k.current);
        // Memory differs from the disk after a first run or a repair, as after loadSettings.
        EXPECT_EQ(store.changedSinceSave(),
                  k.firstRun || k.droppedTrailingBytes != 0 || k.currentProfileReset);
        // Has to be taken before the edits below, which are there to provoke saves and would make
        // the comparison with the writing load fail.
        const SettingsState readOnly = stateOf(store);

        // An explicit save is refused even before anything has been edited.
        EXPECT_FALSE(store.saveSettings());
        // This edit and the added profile make sure there is something to save, so the refusal by
        // saveIfChanged cannot be mistaken for a lack of changes.
        store.editCurrent([](ProfileRecord& current) { current.pollingRate = 2; });
        store.addDefaultProfile();
        EXPECT_FALSE(store.saveIfChanged());
        EXPECT_FALSE(store.saveSettings());
        // A refused save must not mark the changes as saved.
        EXPECT_TRUE(store.changedSinceSave());
        expectDiskAsBefore(before, "after saves on the read-only store");

        // Comes last because this load may write. The check just above has shown that the disk is
        // still as prepared, so both stores start from the same files.
        SettingsStore writing(folder_, texts_);
        const SettingsLoadReport written = writing.loadSettings();
        EXPECT_EQ(written.firstRun, report.firstRun);
        EXPECT_EQ(written.droppedTrailingBytes, report.droppedTrailingBytes);
        EXPECT_EQ(written.currentProfileReset, report.currentProfileReset);
        EXPECT_EQ(written.profilesRead, report.profilesRead);
        expectSameState(readOnly, stateOf(writing));
    }
}

// Takes one store through a read-only load, a writing load and a read-only load again: whichever
// load came last decides whether saves go through.
TEST_F(ReadOnlyLoadTest, OnlyAWritingLoadAllowsSavesAgain) {
    SettingsStore store(folder_, texts_);
    store.loadSettingsReadOnly();
    EXPECT_FALSE(store.saveSettings());
    // Neither the load nor the refused save may create even the folder.
    EXPECT_FALSE(fs::exists(folder_));

    const SettingsLoadReport report = store.loadSettings();
    // There was still no file, so the writing load makes one, and from here on saves are allowed.
    EXPECT_TRUE(report.savedNewFile);
    store.editCurrent([](ProfileRecord& current) { current.dpiStage = 3; });
    ASSERT_TRUE(store.saveIfChanged());
    const std::vector<std::byte> saved = readBytes(settingsPath());
    // The header and the single default profile; the exact bytes are kept to compare with at the
    // end.
    ASSERT_EQ(saved.size(), kSettingsHeaderSize + kProfileRecordSize);

    store.loadSettingsReadOnly();
    EXPECT_EQ(store.currentCopy().dpiStage, 3) << "read back from the file";
    // Leaves an unsaved change that differs from the file's 3, so that a save slipping through
    // would alter the bytes compared below.
    store.editCurrent([](ProfileRecord& current) { current.dpiStage = 1; });
    EXPECT_FALSE(store.saveIfChanged());
    EXPECT_EQ(readBytes(settingsPath()), saved);
}

struct MacroCase {
    const char* what;
    std::function<void()> prepare;
    // Unlike the settings, an empty list is a valid result here: no default macro is made when
    // nothing can be read.
    std::vector<std::u16string> names;
    size_t droppedTrailingBytes;
};

TEST_F(ReadOnlyLoadTest, MacrosAreReadLikeLoadMacrosAndNothingOnDiskChanges) {
    // Shared by several cases through a reference; write pads its own copy, so each case starts
    // from exactly two records.
    std::vector<std::byte> two;
    appendBytes(two, namedMacro(u"Jump"));
    appendBytes(two, namedMacro(u"Burst", 3));
    auto write = [this](std::vector<std::byte> bytes, size_t extra = 0) {
        bytes.insert(bytes.end(), extra, std::byte{0xEE});
        writeBytes(macroPath(), bytes);
    };
    const MacroCase cases[] = {
        {"no data folder", [] {}, {}, 0},
        {"an empty file", [&] { write({}); }, {}, 0},
        {"two macros", [&] { write(two); }, {u"Jump", u"Burst"}, 0},
        {"a partial last record", [&] { write(two, 100); }, {u"Jump", u"Burst"}, 100},
        {"less than one record", [&] { write({}, kMacroRecordSize - 1); }, {}, kMacroRecordSize - 1},
        {"a file that cannot be opened", [&] { selfLink(macroPath()); }, {}, 0},
        {"leftovers of an interrupted save",
         [&] {
             write(two);
             writeBytes(folder_ + "ms_2/.macro.data.velkaro-tmp-12-0-5", std::vector<std::byte>(100));
         },
         {u"Jump", u"Burst"},
         0},
    };
    for (const MacroCase& k : cases) {
        SCOPED_TRACE(k.what);
        fs::remove_all(folder_);
        k.prepare();
        const std::map<std::string, std::string> before = treeOf(root_);

        MacroStore store(folder_, texts_);
        const MacroLoadReport report = store.loadMacrosReadOnly();
        expectDiskAsBefore(before, "after the read-only load");
        // With no default macro added, the number read and the length of the list are the same in
        // every case.
        EXPECT_EQ(report.macrosRead, k.names.size());
        EXPECT_EQ(report.droppedTrailingBytes, k.droppedTrailingBytes);
        EXPECT_FALSE(report.keptDamagedFile);
        EXPECT_EQ(report.damagedFilePath, "");
        EXPECT_EQ(report.sweptTemporaries, 0u);
        std::vector<std::u16string> names;
        for (const MacroRecord& macro : store.macros())
            names.emplace_back(fieldText(macro.name));
        EXPECT_EQ(names, k.names);
        // A copy, because addDefaultMacro below makes the store's own list longer.
        const std::vector<MacroRecord> readOnly = store.macros();
        // Not listed per case: it is held against the flag after a writing load of the same files,
        // and has to be read before the added macro sets it.
        const bool changed = store.changedSinceSave();

        EXPECT_FALSE(store.saveMacros());
        // Gives saveIfChanged a change to save, so that its false means the save was refused.
        store.addDefaultMacro();
        EXPECT_FALSE(store.saveIfChanged());
        EXPECT_TRUE(store.changedSinceSave());
        expectDiskAsBefore(before, "after saves on the read-only store");

        // A second store, loaded for writing once the disk has been checked for the last time. It
        // must arrive at the same macros, dropped bytes and changed flag.
        MacroStore writing(folder_, texts_);
        const MacroLoadReport written = writing.loadMacros();
        EXPECT_EQ(written.macrosRead, report.macrosRead);
        EXPECT_EQ(written.droppedTrailingBytes, report.droppedTrailingBytes);
        EXPECT_EQ(writing.changedSinceSave(), changed);
        // Equal lengths are needed before the records are compared by index.
        ASSERT_EQ(writing.macros().size(), readOnly.size());
        for (size_t i = 0; i < readOnly.size(); ++i)
            EXPECT_TRUE(sameBytes(writing.macros()[i], readOnly[i])) << "macro " << i;
    }
}

} // namespace
} // namespace velkaro::test
