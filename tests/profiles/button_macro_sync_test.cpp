// SPDX-License-Identifier: GPL-3.0-or-later
#include "profiles/button_macro_sync.h"

#include "profiles/macro_store.h"

#include "store_fixture.h"

namespace velkaro::test {
namespace {

class ButtonMacroSyncTest : public StoreFixture {
  protected:
    // Two profiles, the second current; macro.data holds "Alpha" (3 steps) and "Beta" (2 steps).
    void SetUp() override {
        StoreFixture::SetUp();
        ProfileRecord first = namedProfile(u"First");
        ProfileRecord second = namedProfile(u"Second");
        writeBytes(settingsPath(), settingsFile(1, {first, second}));
        std::vector<std::byte> macroBytes;
        appendBytes(macroBytes, namedMacro(u"Alpha", 3));
        appendBytes(macroBytes, namedMacro(u"Beta", 2));
        writeBytes(macroPath(), macroBytes);
        settingsStore_ = std::make_unique<SettingsStore>(folder_, texts_);
        macroStore_ = std::make_unique<MacroStore>(folder_, texts_);
        settingsStore_->loadSettings();
        macroStore_->loadMacros();
    }
    void carry(size_t profile, int button, std::u16string_view macroName, uint8_t function = 17) {
        settings().editEachProfile([&](ProfileRecord& p, size_t i, bool) {
            if (i != profile) return;
            ButtonAssignment& b = p.buttons[button];
            b.function = function;
            copyToField(b.macroName, macroName);
            b.macroEventCount = 1;
            b.macroEvents[0] = {0x2C, 1, 7}; // an old copy
            b.macroIndex = 5;
            b.macroRepeatMode = 2;
        });
    }
    // Made in SetUp, once the fixture's folder exists.
    std::unique_ptr<SettingsStore> settingsStore_;
    std::unique_ptr<MacroStore> macroStore_;
    SettingsStore& settings() { return *settingsStore_; }
    MacroStore& macros() { return *macroStore_; }
};

TEST_F(ButtonMacroSyncTest, CopiesTheCurrentStepsByNameAndKeepsTheButtonsOwnSettings) {
    carry(0, 4, u"alpha"); // other letter case still names the macro
    EXPECT_FALSE(syncButtonMacros(settings(), macros())) << "only a profile that is not current was touched";
    const ButtonAssignment b = settings().profileAt(0).buttons[4];
    EXPECT_EQ(fieldText(b.macroName), u"Alpha");
    EXPECT_EQ(b.macroEventCount, 3);
    EXPECT_EQ(b.macroEvents[2].key, namedMacro(u"Alpha", 3).events[2].key);
    EXPECT_EQ(b.function, 17);
    EXPECT_EQ(b.macroIndex, 5) << "the position is not refreshed";
    EXPECT_EQ(b.macroRepeatMode, 2);
}

TEST_F(ButtonMacroSyncTest, AButtonWhoseMacroIsGoneReturnsToItsDefaultFunction) {
    carry(1, 6, u"Gone");
    carry(1, 3, u"Beta", 5); // another function now, the old macro name kept: refreshed too
    EXPECT_TRUE(syncButtonMacros(settings(), macros()));
    const ProfileRecord p = settings().profileAt(1);
    EXPECT_EQ(p.buttons[6].function, defaultButtonFunction(6));
    EXPECT_EQ(p.buttons[6].macroIndex, -1);
    EXPECT_TRUE(fieldText(p.buttons[6].macroName).empty());
    EXPECT_EQ(p.buttons[6].macroEventCount, 0);
    EXPECT_EQ(p.buttons[3].function, 5);
    EXPECT_EQ(p.buttons[3].macroEventCount, 2);
}

TEST_F(ButtonMacroSyncTest, ButtonsThirteenToEighteenKeepTheirCopies) {
    carry(1, 12, u"Gone");
    carry(1, 15, u"Alpha");
    EXPECT_FALSE(syncButtonMacros(settings(), macros()));
    const ProfileRecord p = settings().profileAt(1);
    EXPECT_EQ(p.buttons[12].function, 17);
    EXPECT_EQ(p.buttons[15].macroEventCount, 1);
    EXPECT_EQ(p.buttons[15].macroEvents[0].key, 0x2C);
}

} // namespace
} // namespace velkaro::test
