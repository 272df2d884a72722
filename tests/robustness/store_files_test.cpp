// SPDX-License-Identifier: GPL-3.0-or-later
// pro.data, macro.data and the .pro/.macro imports fed with damaged, truncated and random files.

#include "robustness_support.h"

#include "profiles/macro_store.h"
#include "profiles/profile_files.h"
#include "profiles/settings_store.h"
#include "protocol/config_commands.h"
#include "support/map_text_lookup.h"
#include "texts/utf16.h"

#include <climits>

namespace velkaro::robustness {
namespace {

// Builds random or deliberately awkward records, writes them as raw bytes into a temporary folder,
// runs the stores or importers on them and compares the result with the source bytes. The load
// tests work out the expected record count and leftover bytes from the file length alone. The
// import tests start from stores that already hold entries, snapshot lists or disk beforehand, and
// expect either no change at all or exactly the new records at the end of the lists. ASSERT checks
// come before code that indexes with the checked value, while EXPECT checks let the remaining
// comparisons run.
constexpr size_t kHeader = kSettingsHeaderSize;
constexpr size_t kRecord = sizeof(ProfileRecord);
constexpr size_t kMacro = sizeof(MacroRecord);

// A text that takes up all N units leaves no place for a terminator, so only a strictly shorter
// one passes.
template <size_t N> bool terminatedWithin(const char16_t (&field)[N]) {
    return fieldText(field).size() < N;
}

// Record k starts at kHeader + k * kRecord, so record 2 lies two whole records past the header.
// The bytes are copied because a byte buffer promises no alignment for a ProfileRecord. The caller
// must make sure that record k is completely inside the file.
ProfileRecord recordAt(const Bytes& file, size_t k) {
    ProfileRecord r;
    std::memcpy(&r, file.data() + kHeader + k * kRecord, kRecord);
    return r;
}

// A pro.data of `length` bytes: random, with the stored position chosen to land inside or outside
// the list.
Bytes settingsFile(Random& random, size_t length) {
    Bytes file = random.bytes(length);
    // Four random bytes seldom form a position inside a short list, so some files get a valid one.
    // The length check comes first because the copy below writes four bytes.
    if (length >= 4 && random.chance(50)) {
        // A file shorter than the header counts as zero records; without the check the unsigned
        // subtraction would wrap to a huge count.
        const size_t count = length >= kHeader ? (length - kHeader) / kRecord : 0;
        // With no records, count - 1 would wrap as well, so position 0 is stored instead.
        const int32_t current = count != 0 ? int32_t(random.between(0, count - 1)) : 0;
        std::memcpy(file.data(), &current, sizeof current);
    }
    return file;
}

std::vector<size_t> settingsLengths(Random& random) {
    // The boundary lengths aim at the edges of header and records; the random ones added below
    // reach up to a header and four records.
    std::vector<size_t> lengths = boundaryLengths(kHeader, kRecord);
    for (int i = 0; i < 4; ++i)
        lengths.push_back(random.between(0, kHeader + 4 * kRecord));
    return lengths;
}

TEST(SettingsFileRobustness, AnyLengthAndContentLoadsToAUsableStore) {
    Random random(0x5e771);
    const MapTextLookup texts;
    for (const size_t length : settingsLengths(random)) {
        SCOPED_TRACE("pro.data of " + std::to_string(length) + " bytes");
        // Each length gets its own folder, so files set aside for one length cannot influence the
        // next.
        TempFolder folder;
        SettingsStore store(folder.dataFolder(), texts);
        const Bytes file = settingsFile(random, length);
        // The store is constructed first because it supplies the path, but the file has to be in
        // place before loadSettings runs.
        writeBytes(store.settingsPath(), file);

        const SettingsLoadReport report = store.loadSettings();

        // These three bounds are asserted because the lines below use the current position as an
        // index.
        ASSERT_GE(store.profileCount(), 1u);
        ASSERT_GE(store.currentProfile(), 0);
        ASSERT_LT(size_t(store.currentProfile()), store.profileCount());
        // After a load the working copy, the last applied copy and the listed current profile all
        // hold the same bytes, and a full apply is still pending.
        EXPECT_TRUE(sameBytes(store.currentCopy(), store.profileAt(size_t(store.currentProfile()))));
        EXPECT_TRUE(sameBytes(store.lastAppliedCopy(), store.currentCopy()));
        EXPECT_TRUE(store.fullApplyPending());
        // Names without a terminator are read within their field, and a new one is free and fits.
        for (const std::u16string& name : store.profileNames())
            EXPECT_LE(name.size(), size_t(kProfileNameCapacity));
        // The added text alone is 23 + 80 = 103 characters, so the base is long even if the first
        // name is empty, and makeUniqueName has to shorten it. A strictly smaller size than the
        // capacity leaves room for the terminator.
        const std::u16string base =
            store.profileNames()[0] + u"-longer-than-any-field-" + std::u16string(80, u'z');
        const std::u16string unique = store.makeUniqueName(base);
        EXPECT_LT(unique.size(), size_t(kProfileNameCapacity));
        EXPECT_FALSE(store.findName(unique));

        if (length >= kHeader + kRecord) {
            // Integer division keeps whole records only. A header, two records and 5 more bytes
            // give a count of 2 and 5 dropped bytes.
            const size_t count = (length - kHeader) / kRecord;
            EXPECT_FALSE(report.firstRun);
            EXPECT_EQ(report.profilesRead, count);
            EXPECT_EQ(report.droppedTrailingBytes, length - kHeader - count * kRecord);
            ASSERT_EQ(store.profileCount(), count);
            for (size_t k = 0; k < count; ++k)
                EXPECT_TRUE(sameBytes(store.profileAt(k), recordAt(file, k))) << "record " << k;
            int32_t stored = 0;
            std::memcpy(&stored, file.data(), sizeof stored);
            // Valid positions run from 0 to count - 1. With three records a stored 2 is kept,
            // while 3 or -1 makes the load fall back to 0 and report the reset.
            const bool valid = stored >= 0 && size_t(stored) < count;
            EXPECT_EQ(report.currentProfileReset, !valid);
            EXPECT_EQ(store.currentProfile(), valid ? stored : 0);
            const std::vector<std::byte> reserved = store.headerReservedCopy();
            // The first four header bytes are the current position; the rest must come through the
            // load unchanged.
            ASSERT_EQ(reserved.size(), kHeader - 4);
            EXPECT_EQ(std::memcmp(reserved.data(), file.data() + 4, reserved.size()), 0);
        } else {
            // Nothing usable: a first run, with the user's bytes kept aside rather than overwritten.
            EXPECT_TRUE(report.firstRun);
            EXPECT_EQ(store.profileCount(), 1u);
            EXPECT_EQ(store.currentProfile(), 0);
            // The load itself already writes a fresh file with one record, before any call to
            // saveSettings.
            EXPECT_EQ(readBytes(store.settingsPath()).size(), kHeader + kRecord);
            // An empty file holds nothing to preserve, so only a file with at least one byte is
            // set aside.
            EXPECT_EQ(report.keptDamagedFile, length != 0);
            if (length != 0) {
                EXPECT_EQ(readBytes(report.damagedFilePath), file);
            }
        }

        // What is saved is exactly what was kept, and reads back the same.
        ASSERT_TRUE(store.saveSettings());
        const Bytes saved = readBytes(store.settingsPath());
        // The saved size has no remainder, so trailing bytes dropped by the load do not return to
        // the disk.
        ASSERT_EQ(saved.size(), kHeader + store.profileCount() * kRecord);
        // Starting at -1 keeps an unfilled value from passing as a real position, which is never
        // negative here.
        int32_t savedCurrent = -1;
        std::memcpy(&savedCurrent, saved.data(), sizeof savedCurrent);
        EXPECT_EQ(savedCurrent, store.currentProfile());
        for (size_t k = 0; k < store.profileCount(); ++k)
            EXPECT_TRUE(sameBytes(recordAt(saved, k), store.profileAt(k))) << "saved record " << k;
    }
}

// A read-only load must still give a usable list, but it also makes a later saveSettings return
// false.
TEST(SettingsFileRobustness, ReadOnlyLoadOfAnyFileLeavesTheDiskAlone) {
    Random random(0x5e772);
    const MapTextLookup texts;
    for (const size_t length : settingsLengths(random)) {
        SCOPED_TRACE("pro.data of " + std::to_string(length) + " bytes");
        TempFolder folder;
        SettingsStore store(folder.dataFolder(), texts);
        writeBytes(store.settingsPath(), settingsFile(random, length));
        // The snapshot is taken after the input file is written, so any difference found later
        // comes from the load or the save attempt.
        const auto before = folderContents(folder.path());

        store.loadSettingsReadOnly();

        ASSERT_GE(store.profileCount(), 1u);
        ASSERT_LT(size_t(store.currentProfile()), store.profileCount());
        EXPECT_FALSE(store.saveSettings());
        // Comparing after the refused save covers both calls, including a damaged-file copy or a
        // temporary file left behind.
        EXPECT_EQ(folderContents(folder.path()), before);
    }
}

TEST(MacroFileRobustness, AnyLengthKeepsTheCompleteRecordsOnly) {
    Random random(0x3ac01);
    const MapTextLookup texts;
    // The header size is 0 because macro.data starts directly with its first record, so record k
    // lies at k * kMacro.
    std::vector<size_t> lengths = boundaryLengths(0, kMacro);
    for (int i = 0; i < 6; ++i)
        lengths.push_back(random.between(0, 12 * kMacro));
    for (const size_t length : lengths) {
        SCOPED_TRACE("macro.data of " + std::to_string(length) + " bytes");
        TempFolder folder;
        MacroStore store(folder.dataFolder(), texts);
        const Bytes file = random.bytes(length);
        writeBytes(store.macroPath(), file);

        // A reader's load finds the same records and leaves the disk as it was.
        MacroStore reader(folder.dataFolder(), texts);
        // The reader has to go first: loadMacros on the other store may set a damaged file aside,
        // and the reader would then no longer see the original folder.
        const auto diskBefore = folderContents(folder.path());
        reader.loadMacrosReadOnly();
        EXPECT_EQ(reader.count(), length / kMacro);
        EXPECT_FALSE(reader.saveMacros());
        EXPECT_EQ(folderContents(folder.path()), diskBefore);

        const MacroLoadReport report = store.loadMacros();

        const size_t count = length / kMacro;
        ASSERT_EQ(store.count(), count);
        EXPECT_EQ(report.droppedTrailingBytes, length % kMacro);
        for (size_t k = 0; k < count; ++k) {
            EXPECT_EQ(std::memcmp(&store.macros()[k], file.data() + k * kMacro, kMacro), 0) << "record " << k;
            // Random bytes can put any value in the stored event count, negative ones included.
            // Code that walks the steps depends on storedStepCount bringing it into 0 to
            // kMaxMacroSteps.
            const int steps = storedStepCount(store.macros()[k]);
            EXPECT_GE(steps, 0);
            EXPECT_LE(steps, kMaxMacroSteps);
        }
        // A file without one whole record would be emptied by the next save: it is kept aside.
        EXPECT_EQ(report.keptDamagedFile, length != 0 && count == 0);
        if (report.keptDamagedFile) {
            EXPECT_EQ(readBytes(report.damagedFilePath), file);
        }
    }
}

TEST(MacroFileRobustness, MatchingHostileButtonsAgainstHostileMacros) {
    Random random(0x3ac02);
    const MapTextLookup texts;
    TempFolder folder;
    MacroStore store(folder.dataFolder(), texts);
    // The list is needed only in memory here, and a read-only load also rules out saving it.
    store.loadMacrosReadOnly();
    for (int i = 0; i < 24; ++i)
        store.appendMacro(hostileMacro(random));
    // Names a button copy is sure to meet, in both cases.
    MacroRecord known = hostileMacro(random);
    copyToField(known.name, u"Known");
    store.appendMacro(known);

    for (int i = 0; i < 400; ++i) {
        ButtonAssignment button = hostileProfile(random).buttons[random.between(0, kButtonCount - 1)];
        // Independent random names would hardly ever match, so part of the buttons take a stored
        // macro's name, and half of those its events too.
        if (random.chance(30)) {
            const MacroRecord& source = store.macros()[random.between(0, store.count() - 1)];
            std::memcpy(button.macroName, source.name, sizeof button.macroName);
            if (random.chance(50)) {
                // The button's count has 16 bits and the macro's has 32, so the cast can change
                // it: 65541 becomes 5. Such a pair shares name and events but must not be reported
                // as identical.
                button.macroEventCount = uint16_t(source.eventCount);
                std::memcpy(button.macroEvents, source.events, sizeof button.macroEvents);
            }
        }
        const auto [position, identical] = store.matchMacro(button);
        // No match is exactly -1, and it never comes with the identical flag set.
        if (position < 0) {
            EXPECT_EQ(position, -1);
            EXPECT_FALSE(identical);
            continue;
        }
        ASSERT_LT(size_t(position), store.count());
        const MacroRecord& macro = store.macros()[size_t(position)];
        // Names match without regard to case, so the two fields may differ in their bytes.
        EXPECT_TRUE(equalsIgnoreCase(fieldText(macro.name), fieldText(button.macroName)));
        if (identical) {
            EXPECT_EQ(macro.eventCount, int32_t(button.macroEventCount));
            // Only the steps in use are compared, at 4 bytes each; whatever lies behind them in
            // the arrays may differ.
            EXPECT_EQ(std::memcmp(macro.events, button.macroEvents, size_t(storedStepCount(macro)) * 4), 0);
        }
    }
}

TEST(MacroFileRobustness, CopiesIntoButtonsStayWithinTheButtonsFields) {
    Random random(0x3ac03);
    const MapTextLookup texts;
    TempFolder folder;
    MacroStore store(folder.dataFolder(), texts);
    store.loadMacrosReadOnly();
    for (int i = 0; i < 8; ++i)
        store.appendMacro(hostileMacro(random));

    for (int i = 0; i < 200; ++i) {
        const int position = int(random.between(0, store.count() - 1));
        const MacroRecord& macro = store.macros()[size_t(position)];
        ButtonAssignment button = hostileProfile(random).buttons[0];

        // Both ways of copying start from the same random button, so leftover content in its
        // fields is part of the test.
        ButtonAssignment copied = button;
        copyMacroIntoButton(copied, macro);
        EXPECT_TRUE(terminatedWithin(copied.macroName));
        // The count is reduced to its low 16 bits, not limited: -1 becomes 65535. The limit is
        // applied when the count is read, which the next check confirms.
        EXPECT_EQ(copied.macroEventCount, uint16_t(uint32_t(macro.eventCount)));
        EXPECT_LE(storedStepCount(copied), kMaxMacroSteps);
        // The whole event array is copied whatever the count says, so no old steps of the button
        // remain behind the new ones.
        EXPECT_EQ(std::memcmp(copied.macroEvents, macro.events, sizeof copied.macroEvents), 0);

        ButtonAssignment assigned = button;
        ASSERT_TRUE(store.assignMacroToButton(assigned, position, 1, 7));
        ProfileRecord holder = newProfileRecord();
        holder.buttons[2] = assigned;
        // buildMacroCommand counts buttons from 1, so button 3 is the one stored at index 2.
        const CommandBuffer command = buildMacroCommand(holder, 3);
        EXPECT_EQ(command.length, kMacroLength);
        EXPECT_LE(command.bytes[8], kMaxMacroPairs);
        // An event count that was not limited would show up here as bytes written beyond the macro
        // command's length.
        for (size_t k = kMacroLength; k < command.bytes.size(); ++k)
            ASSERT_EQ(command.bytes[k], 0) << "macro count " << macro.eventCount;
        EXPECT_EQ(assigned.function, 17);
        EXPECT_EQ(assigned.macroIndex, position);
        EXPECT_TRUE(terminatedWithin(assigned.macroName));
        // The button's name may be a shortened form of the macro's, but what remains must be its
        // unchanged beginning.
        EXPECT_TRUE(fieldText(macro.name).substr(0, fieldText(assigned.macroName).size()) ==
                    fieldText(assigned.macroName));
    }

    // The store's count is the first position past the end; the two extremes catch arithmetic on
    // the position before it is checked.
    for (const int bad : {-1, int(store.count()), INT_MAX, INT_MIN}) {
        ButtonAssignment button = hostileProfile(random).buttons[0];
        const ButtonAssignment before = button;
        EXPECT_FALSE(store.assignMacroToButton(button, bad, 0, 1)) << bad;
        // A refused assignment must leave the whole button as it was, not just its macro fields.
        EXPECT_TRUE(sameBytes(button, before)) << bad;
    }
}

// Stores in a fresh folder, already holding a few profiles and macros.
struct ImportFixture {
    // Members are built in the order they are declared. The folder and the texts must come before
    // the two stores, which are constructed from them.
    TempFolder folder;
    MapTextLookup texts;
    SettingsStore settings{folder.dataFolder(), texts};
    MacroStore macros{folder.dataFolder(), texts};

    explicit ImportFixture(Random& random) {
        // Loading comes before appending. The first run supplies one profile, so the fixture
        // starts with three after the loop.
        settings.loadSettings();
        macros.loadMacros();
        for (int i = 0; i < 2; ++i) {
            ProfileRecord p = hostileProfile(random);
            settings.appendProfileNamedUniquely(p);
            MacroRecord m = hostileMacro(random);
            macros.appendMacroNamedUniquely(m);
        }
        // Saving both lists gives the tests files on disk to compare, besides the lists in memory.
        settings.saveSettings();
        macros.saveMacros();
    }
    // The import file lies inside the watched folder, so it must be written before a test takes
    // its disk snapshot.
    std::string importPath() const { return folder.path() + "/import.bin"; }
};

TEST(ImportRobustness, FilesShorterThanOneRecordAreRefusedAndChangeNothing) {
    Random random(0x1a901);
    struct Case {
        const char* kind;
        size_t record;
    };
    for (const Case c : {Case{"profile", kRecord}, Case{"macro", kMacro}}) {
        // One fixture serves all lengths of a kind, and each successful import makes its lists
        // longer. The counts and copies are therefore taken again for every length.
        ImportFixture f(random);
        for (const size_t length : boundaryLengths(0, c.record)) {
            SCOPED_TRACE(std::string(c.kind) + " file of " + std::to_string(length) + " bytes");
            Bytes file = random.bytes(length);
            writeBytes(f.importPath(), file);
            const auto profilesBefore = f.settings.profilesCopy();
            // Declaring this with plain auto makes a real copy, which later imports cannot change.
            const auto macrosBefore = f.macros.macros();
            const auto diskBefore = folderContents(f.folder.path());

            FileResult result;
            int position = -1;
            // The record size also selects the importer, which works only while the two record
            // types differ in size.
            if (c.record == kRecord) {
                const ProfileImportResult r = importProfile(f.importPath(), f.settings, f.macros);
                result = r;
                position = r.position;
            } else {
                const MacroImportResult r = importMacro(f.importPath(), f.macros);
                result = r;
                position = r.position;
            }

            if (length < c.record) {
                EXPECT_EQ(result.status, FileStatus::TooShort);
                EXPECT_EQ(position, -1);
                ASSERT_EQ(f.settings.profileCount(), profilesBefore.size());
                for (size_t k = 0; k < profilesBefore.size(); ++k)
                    EXPECT_TRUE(sameBytes(f.settings.profileAt(k), profilesBefore[k]));
                ASSERT_EQ(f.macros.count(), macrosBefore.size());
                for (size_t k = 0; k < macrosBefore.size(); ++k)
                    EXPECT_TRUE(sameBytes(f.macros.macros()[k], macrosBefore[k]));
                // A refused profile must not leave anything behind on disk, neither a list change
                // nor macros taken from its buttons.
                EXPECT_EQ(folderContents(f.folder.path()), diskBefore);
            } else {
                // Bytes after the first record are ignored.
                EXPECT_TRUE(result.ok()) << result.message;
                // New records go to the end, so the position equals the count from before the
                // import.
                EXPECT_EQ(position, int(c.record == kRecord ? profilesBefore.size() : macrosBefore.size()));
            }
        }
    }
}

TEST(ImportRobustness, PathsThatAreNoFileAreRefusedAndChangeNothing) {
    Random random(0x1a902);
    ImportFixture f(random);
    const auto diskBefore = folderContents(f.folder.path());
    const size_t profiles = f.settings.profileCount();
    const size_t macros = f.macros.count();
    // A folder is a special case: on Linux it can be opened for reading and fails only at the
    // first read. The result must be OpenFailed all the same.
    for (const std::string& path : {f.folder.path() + "/missing.pro", f.folder.path(), std::string()}) {
        SCOPED_TRACE("path \"" + path + "\"");
        EXPECT_EQ(importProfile(path, f.settings, f.macros).status, FileStatus::OpenFailed);
        EXPECT_EQ(importMacro(path, f.macros).status, FileStatus::OpenFailed);
    }
    EXPECT_EQ(f.settings.profileCount(), profiles);
    EXPECT_EQ(f.macros.count(), macros);
    EXPECT_EQ(folderContents(f.folder.path()), diskBefore);
}

TEST(ImportRobustness, HostileProfilesImportUnderUniqueNamesThatFitTheirFields) {
    Random random(0x1a903);
    ImportFixture f(random);
    for (int i = 0; i < 30; ++i) {
        SCOPED_TRACE("import " + std::to_string(i));
        const ProfileRecord source = hostileProfile(random);
        // An import file is simply the record's bytes in memory, with no header in front.
        writeBytes(f.importPath(), &source, sizeof source);
        // The same file twice in a row, so names must be made unique against the first copy.
        for (int repeat = 0; repeat < (random.chance(50) ? 2 : 1); ++repeat) {
            const size_t macrosBefore = f.macros.count();
            const ProfileImportResult result = importProfile(f.importPath(), f.settings, f.macros);
            ASSERT_TRUE(result.ok()) << result.message;
            ASSERT_EQ(size_t(result.position), f.settings.profileCount() - 1);
            const ProfileRecord imported = f.settings.profileAt(size_t(result.position));

            EXPECT_TRUE(terminatedWithin(imported.name));
            EXPECT_EQ(fieldText(imported.name), result.name);
            // The imported profile is the last one, and k + 1 < count leaves it out so that it is
            // not compared with itself.
            for (size_t k = 0; k + 1 < f.settings.profileCount(); ++k)
                EXPECT_FALSE(equalsIgnoreCase(fieldText(f.settings.profileAt(k).name), result.name))
                    << "same name as profile " << k;

            // Apart from the names and macro positions, the record is taken as it is.
            ProfileRecord expected = source;
            std::memcpy(expected.name, imported.name, sizeof expected.name);
            size_t made = 0;
            for (int b = 0; b < kButtonCount; ++b) {
                const ButtonAssignment& button = imported.buttons[b];
                // Function 17 marks a button that runs a macro, the value assignMacroToButton
                // sets. Other buttons produce no macro and must stay as they were in the source.
                if (source.buttons[b].function != 17) continue;
                // The whole field is copied, not just its text, because the final comparison also
                // covers the bytes after the terminator.
                std::memcpy(expected.buttons[b].macroName, button.macroName, sizeof button.macroName);
                expected.buttons[b].macroIndex = button.macroIndex;
                // Macros are added in button order, one for each macro button. With 5 macros
                // before the import, the third such button must point to position 7.
                ASSERT_EQ(size_t(button.macroIndex), macrosBefore + made) << "button " << b;
                ASSERT_LT(made, result.macroPositions.size());
                EXPECT_EQ(result.macroPositions[made], button.macroIndex);
                ++made;

                EXPECT_TRUE(terminatedWithin(button.macroName));
                const MacroRecord& macro = f.macros.macros()[size_t(button.macroIndex)];
                EXPECT_TRUE(terminatedWithin(macro.name));
                EXPECT_EQ(fieldText(macro.name), fieldText(button.macroName));
                // The 16-bit count is widened without a sign, so 0xFFFF becomes 65535 and not -1.
                EXPECT_EQ(macro.eventCount, int32_t(source.buttons[b].macroEventCount));
                EXPECT_EQ(macro.loopCount, source.buttons[b].macroLoopCount);
                EXPECT_EQ(std::memcmp(macro.events, source.buttons[b].macroEvents, sizeof macro.events), 0);
                // The other macros include those made by the same import, so two buttons with
                // equal names must end up with different ones.
                for (size_t k = 0; k < f.macros.count(); ++k) {
                    if (k == size_t(button.macroIndex)) continue;
                    EXPECT_FALSE(
                        equalsIgnoreCase(fieldText(f.macros.macros()[k].name), fieldText(macro.name)))
                        << "button " << b << " shares its macro's name with macro " << k;
                }
            }
            EXPECT_EQ(made, result.macroPositions.size());
            EXPECT_EQ(f.macros.count(), macrosBefore + made);
            // With the allowed changes copied into the expected record, this byte comparison
            // catches a change to any other field.
            EXPECT_TRUE(sameBytes(imported, expected));
        }
    }
}

TEST(ImportRobustness, HostileMacrosImportUnderUniqueNamesThatFitTheirField) {
    Random random(0x1a904);
    ImportFixture f(random);
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE("import " + std::to_string(i));
        const MacroRecord source = hostileMacro(random);
        writeBytes(f.importPath(), &source, sizeof source);
        // The condition draws again at each check. Repeat 0 passes with either limit, repeat 1
        // passes only when the limit drawn is 2, and repeat 2 cannot pass.
        for (int repeat = 0; repeat < (random.chance(50) ? 2 : 1); ++repeat) {
            const MacroImportResult result = importMacro(f.importPath(), f.macros);
            ASSERT_TRUE(result.ok()) << result.message;
            ASSERT_EQ(size_t(result.position), f.macros.count() - 1);
            // The reference is taken anew after each import because a growing list can move its
            // records.
            const MacroRecord& imported = f.macros.macros()[size_t(result.position)];
            EXPECT_TRUE(terminatedWithin(imported.name));
            for (size_t k = 0; k + 1 < f.macros.count(); ++k)
                EXPECT_FALSE(equalsIgnoreCase(fieldText(f.macros.macros()[k].name), fieldText(imported.name)))
                    << "same name as macro " << k;
            // Everything but the name must match the source, including an event count outside the
            // usable range.
            MacroRecord expected = source;
            std::memcpy(expected.name, imported.name, sizeof expected.name);
            EXPECT_TRUE(sameBytes(imported, expected));
        }
    }
}

// A name that fills its whole field (no terminator) is shortened to fit, and can come out as the
// same text as one of its own suffixed candidates. With the list holding exactly those candidates,
// a name must still be found that no macro or profile has.
TEST(ImportRobustness, FullLengthNamesShortenedOntoTheirOwnCandidatesStillGetAFreeOne) {
    struct Case {
        std::vector<std::u16string> existing;
        std::u16string imported; // fills the field
    };
    // The third case's name, 20 Q and "_10Z", cut to 23 characters is 20 Q and "_10", which is
    // taken. Cut to 21 with "_1" to "_9" added, it gives the other nine names in this list. Cut to
    // 20 with "_10" added, it gives the first one again.
    std::vector<std::u16string> tens = {std::u16string(20, u'Q') + u"_10"};
    for (char16_t n = u'1'; n <= u'9'; ++n)
        tens.push_back(std::u16string(20, u'Q') + u"__" + n);
    // In the first case, 21 A and "_1X" lose the last character and become exactly the existing
    // name. The second case does the same with different letter case, which still counts as the
    // same name.
    const std::vector<Case> macroCases = {
        {{std::u16string(21, u'A') + u"_1"}, std::u16string(21, u'A') + u"_1X"},
        {{std::u16string(21, u'a') + u"_1"}, std::u16string(21, u'A') + u"_1x"},
        {tens, std::u16string(20, u'Q') + u"_10Z"},
    };
    for (const Case& c : macroCases) {
        SCOPED_TRACE("macro named " + utf16ToUtf8(c.imported));
        TempFolder folder;
        const MapTextLookup texts;
        MacroStore macros(folder.dataFolder(), texts);
        macros.loadMacros();
        for (const std::u16string& name : c.existing) {
            MacroRecord existing{};
            ASSERT_TRUE(copyToField(existing.name, name));
            macros.appendMacro(existing);
        }
        MacroRecord source{};
        // The length must match the field exactly. A longer name would make the copy below write
        // past it, and a shorter one would be terminated and need no shortening.
        ASSERT_EQ(c.imported.size(), std::size(source.name));
        std::copy(c.imported.begin(), c.imported.end(), source.name);
        const std::string path = folder.path() + "/import.macro";
        writeBytes(path, &source, sizeof source);

        const MacroImportResult result = importMacro(path, macros);
        ASSERT_TRUE(result.ok());
        EXPECT_TRUE(terminatedWithin(macros.macros()[size_t(result.position)].name));
        for (size_t k = 0; k + 1 < macros.count(); ++k)
            EXPECT_FALSE(equalsIgnoreCase(fieldText(macros.macros()[k].name), result.name))
                << "imported as \"" << utf16ToUtf8(result.name) << "\", which macro " << k << " has";
    }

    TempFolder folder;
    const MapTextLookup texts;
    SettingsStore settings(folder.dataFolder(), texts);
    MacroStore macros(folder.dataFolder(), texts);
    // The same situation for profiles: 97 P and "_1Y" shortened by one character is the name
    // already in the list.
    ProfileRecord existing = newProfileRecord();
    copyToField(existing.name, std::u16string(97, u'P') + u"_1");
    // The file is built by hand so that the store holds just this profile instead of one made by a
    // first run. The zeroed header selects position 0.
    Bytes file(kHeader, 0);
    file.insert(file.end(), reinterpret_cast<const uint8_t*>(&existing),
                reinterpret_cast<const uint8_t*>(&existing) + kRecord);
    writeBytes(settings.settingsPath(), file);
    settings.loadSettings();
    macros.loadMacros();
    ASSERT_EQ(settings.profileCount(), 1u);
    ProfileRecord source = newProfileRecord();
    const std::u16string full = std::u16string(97, u'P') + u"_1Y";
    // Only the characters are copied, without a terminator, so the name takes up the field to its
    // end.
    std::copy(full.begin(), full.end(), source.name);
    const std::string path = folder.path() + "/import.pro";
    writeBytes(path, &source, sizeof source);
    const ProfileImportResult result = importProfile(path, settings, macros);
    ASSERT_TRUE(result.ok());
    // One profile was loaded, so the imported one is at index 1.
    EXPECT_TRUE(terminatedWithin(settings.profileAt(1).name));
    EXPECT_FALSE(equalsIgnoreCase(fieldText(settings.profileAt(0).name), result.name))
        << "imported as \"" << utf16ToUtf8(result.name) << "\", which the other profile has";
}

TEST(ImportRobustness, ImportedMacroButtonsEncodeWithinTheMacroCommand) {
    Random random(0x1a906);
    ImportFixture f(random);
    for (int i = 0; i < 20; ++i) {
        ProfileRecord source = hostileProfile(random);
        // 0xFFFF is the largest count the button's field can hold, far more than a macro command
        // has room for. Import keeps the value, so buildMacroCommand has to limit it.
        for (ButtonAssignment& b : source.buttons)
            if (random.chance(50)) b.macroEventCount = 0xFFFF;
        writeBytes(f.importPath(), &source, sizeof source);
        const ProfileImportResult result = importProfile(f.importPath(), f.settings, f.macros);
        ASSERT_TRUE(result.ok());
        const ProfileRecord imported = f.settings.profileAt(size_t(result.position));
        // Every button is encoded, including those without a macro, since buildMacroCommand must
        // stay within its length whatever the button's function is.
        for (int j = 1; j <= kButtonCount; ++j) {
            const CommandBuffer c = buildMacroCommand(imported, j);
            ASSERT_EQ(c.length, kMacroLength);
            EXPECT_LE(c.bytes[8], kMaxMacroPairs);
            for (size_t k = kMacroLength; k < c.bytes.size(); ++k)
                ASSERT_EQ(c.bytes[k], 0) << "button " << j << " wrote byte " << k;
        }
    }
}

} // namespace
} // namespace velkaro::robustness
