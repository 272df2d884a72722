// SPDX-License-Identifier: GPL-3.0-or-later
#include "profiles/macro_store.h"

#include <filesystem>

#include "store_fixture.h"

namespace velkaro::test {
namespace {

class MacroStoreTest : public StoreFixture {
  protected:
    std::vector<std::byte> macroFile(const std::vector<MacroRecord>& macros) const {
        std::vector<std::byte> bytes;
        for (const MacroRecord& m : macros)
            appendBytes(bytes, m);
        return bytes;
    }
    ButtonAssignment buttonCarrying(std::u16string_view name, const MacroRecord& steps) const {
        ButtonAssignment button = newProfileRecord().buttons[4];
        copyToField(button.macroName, name);
        button.macroEventCount = uint16_t(steps.eventCount);
        std::memcpy(button.macroEvents, steps.events, sizeof button.macroEvents);
        return button;
    }
};

TEST_F(MacroStoreTest, FirstStartHasNoMacrosAndTheFirstAddWritesOneRecord) {
    MacroStore store(folder_, texts_);
    const MacroLoadReport report = store.loadMacros();
    EXPECT_EQ(report.macrosRead, 0u);
    EXPECT_EQ(store.count(), 0u);
    EXPECT_FALSE(std::filesystem::exists(macroPath())) << "loading writes nothing";

    const MacroRecord added = store.addDefaultMacro();
    EXPECT_EQ(fieldText(added.name), u"Macro1");
    const auto bytes = readBytes(macroPath());
    ASSERT_EQ(bytes.size(), 240u);
    MacroRecord expected{};
    copyToField(expected.name, u"Macro1");
    EXPECT_EQ(bytes, macroFile({expected}));
    EXPECT_FALSE(store.changedSinceSave());
}

TEST_F(MacroStoreTest, AddedNameTakenByAnotherMacroGetsASuffix) {
    writeBytes(macroPath(), macroFile({namedMacro(u"Jump"), namedMacro(u"MACRO3")}));
    MacroStore store(folder_, texts_);
    ASSERT_EQ(store.loadMacros().macrosRead, 2u);
    EXPECT_EQ(fieldText(store.addDefaultMacro().name), u"Macro3_1");
    EXPECT_EQ(readBytes(macroPath()).size(), 720u);
}

TEST_F(MacroStoreTest, AnEmptyListSavesAnEmptyFile) {
    writeBytes(macroPath(), macroFile({namedMacro(u"Only")}));
    MacroStore store(folder_, texts_);
    store.loadMacros();
    ASSERT_TRUE(store.removeMacro(0));
    ASSERT_TRUE(store.saveMacros());
    ASSERT_TRUE(std::filesystem::exists(macroPath()));
    EXPECT_EQ(std::filesystem::file_size(macroPath()), 0u);
}

TEST_F(MacroStoreTest, APartialRecordIsDroppedAndEveryCompleteOneKept) {
    const std::vector<MacroRecord> macros{namedMacro(u"A", 3), namedMacro(u"B", 46)};
    auto bytes = macroFile(macros);
    bytes.insert(bytes.end(), 100, std::byte{0xCC});
    writeBytes(macroPath(), bytes);

    MacroStore store(folder_, texts_);
    const MacroLoadReport report = store.loadMacros();
    EXPECT_EQ(report.macrosRead, 2u);
    EXPECT_EQ(report.droppedTrailingBytes, 100u);
    ASSERT_EQ(store.count(), 2u);
    EXPECT_TRUE(sameBytes(store.macros()[1], macros[1]));
    EXPECT_TRUE(store.changedSinceSave());
    ASSERT_TRUE(store.saveIfChanged());
    EXPECT_EQ(readBytes(macroPath()), macroFile(macros));
}

TEST_F(MacroStoreTest, AFileWithoutACompleteRecordIsKeptAside) {
    const std::vector<std::byte> damaged(239, std::byte{0x11});
    writeBytes(macroPath(), damaged);
    MacroStore store(folder_, texts_);
    const MacroLoadReport report = store.loadMacros();
    EXPECT_EQ(store.count(), 0u);
    ASSERT_TRUE(report.keptDamagedFile);
    EXPECT_EQ(readBytes(report.damagedFilePath), damaged);
    store.addDefaultMacro();
    EXPECT_EQ(readBytes(macroPath()).size(), 240u);
    EXPECT_EQ(readBytes(report.damagedFilePath), damaged);
}

TEST_F(MacroStoreTest, SaveFailsWithAFolderInTheWayAndBeforeLoading) {
    writeBytes(macroPath(), macroFile({namedMacro(u"Kept")}));
    MacroStore unloaded(folder_, texts_);
    unloaded.appendMacro(namedMacro(u"New"));
    EXPECT_FALSE(unloaded.saveMacros()) << "an unread file must not be replaced";
    EXPECT_EQ(readBytes(macroPath()).size(), 240u);

    MacroStore store(folder_, texts_);
    store.loadMacros();
    std::filesystem::remove(macroPath());
    std::filesystem::create_directories(macroPath());
    store.appendMacro(namedMacro(u"Other"));
    EXPECT_FALSE(store.saveMacros());
    EXPECT_TRUE(store.changedSinceSave());
    EXPECT_EQ(store.count(), 2u);
}

TEST_F(MacroStoreTest, MatchFindsTheFirstNameIgnoringCaseAndComparesTheSteps) {
    MacroStore store(folder_, texts_);
    store.loadMacros();
    const MacroRecord reload = namedMacro(u"Reload", 5);
    store.appendMacro(namedMacro(u"Jump", 2));
    store.appendMacro(reload);
    store.appendMacro(namedMacro(u"RELOAD", 7));

    EXPECT_EQ(store.matchMacro(buttonCarrying(u"reload", reload)), std::make_pair(1, true));

    MacroRecord changedDelay = reload;
    changedDelay.events[4].delay += 1;
    EXPECT_EQ(store.matchMacro(buttonCarrying(u"Reload", changedDelay)), std::make_pair(1, false));

    MacroRecord changedCount = reload;
    changedCount.eventCount = 4;
    EXPECT_EQ(store.matchMacro(buttonCarrying(u"Reload", changedCount)), std::make_pair(1, false));

    // Steps past the count do not matter.
    MacroRecord staleTail = reload;
    staleTail.events[20] = {9, 9, 9};
    EXPECT_EQ(store.matchMacro(buttonCarrying(u"Reload", staleTail)), std::make_pair(1, true));

    EXPECT_EQ(store.matchMacro(buttonCarrying(u"Missing", reload)), std::make_pair(-1, false));
    MacroStore empty(folder_, texts_);
    EXPECT_EQ(empty.matchMacro(buttonCarrying(u"Reload", reload)), std::make_pair(-1, false));
}

TEST_F(MacroStoreTest, MatchNeverReadsPastTheRecordForAnOversizedCount) {
    MacroStore store(folder_, texts_);
    store.loadMacros();
    MacroRecord huge = namedMacro(u"Huge", 46);
    huge.eventCount = 60000;
    store.appendMacro(huge);
    EXPECT_EQ(store.matchMacro(buttonCarrying(u"Huge", huge)), std::make_pair(0, true));
}

TEST_F(MacroStoreTest, AssignmentCopiesNameStepsAndSettingsThenSetsTheMacroFunction) {
    MacroStore store(folder_, texts_);
    store.loadMacros();
    store.appendMacro(namedMacro(u"First", 1));
    MacroRecord second = namedMacro(u"Second", 12);
    second.eventCount = 0x10000 + 12; // only the low 16 bits reach the button
    store.appendMacro(second);

    ButtonAssignment button = newProfileRecord().buttons[3];
    copyToField(button.macroName, u"A much longer old name");
    const ButtonAssignment before = button;
    ASSERT_TRUE(store.assignMacroToButton(button, 1, 2, 7));
    EXPECT_EQ(button.function, 17);
    EXPECT_EQ(button.macroRepeatMode, 2);
    EXPECT_EQ(button.macroLoopCount, 7);
    EXPECT_EQ(button.macroIndex, 1);
    EXPECT_EQ(fieldText(button.macroName), u"Second");
    EXPECT_EQ(button.macroEventCount, 12);
    EXPECT_EQ(std::memcmp(button.macroEvents, second.events, sizeof second.events), 0);
    EXPECT_EQ(button.buttonIndex, before.buttonIndex);
    EXPECT_EQ(button.reserved8, before.reserved8);

    ButtonAssignment untouched = before;
    EXPECT_FALSE(store.assignMacroToButton(untouched, 2, 0, 1));
    EXPECT_FALSE(store.assignMacroToButton(untouched, -1, 0, 1));
    EXPECT_TRUE(sameBytes(untouched, before));
}

TEST_F(MacroStoreTest, RefreshCopyClearsTheOldNameAndKeepsTheButtonsOwnSettings) {
    ButtonAssignment button = newProfileRecord().buttons[6];
    copyToField(button.macroName, u"An old and long name");
    button.function = 17;
    button.macroRepeatMode = 1;
    button.macroLoopCount = 9;
    button.macroIndex = 4;
    const MacroRecord macro = namedMacro(u"Short", 3);
    copyMacroIntoButton(button, macro);
    const char16_t expectedName[kMacroNameCapacity] = u"Short"; // the rest of the field zero
    EXPECT_EQ(std::memcmp(button.macroName, expectedName, sizeof expectedName), 0);
    EXPECT_EQ(button.macroEventCount, 3);
    EXPECT_EQ(std::memcmp(button.macroEvents, macro.events, sizeof macro.events), 0);
    EXPECT_EQ(button.function, 17);
    EXPECT_EQ(button.macroRepeatMode, 1);
    EXPECT_EQ(button.macroLoopCount, 9);
    EXPECT_EQ(button.macroIndex, 4);
}

TEST_F(MacroStoreTest, RenameRefusesNamesThatDoNotFit) {
    MacroStore store(folder_, texts_);
    store.loadMacros();
    store.appendMacro(namedMacro(u"M"));
    EXPECT_TRUE(store.renameMacro(0, std::u16string(23, u'r')));
    EXPECT_FALSE(store.renameMacro(0, std::u16string(24, u's')));
    EXPECT_FALSE(store.renameMacro(1, u"x"));
    EXPECT_EQ(fieldText(store.macros()[0].name), std::u16string(23, u'r'));
}

} // namespace
} // namespace velkaro::test
