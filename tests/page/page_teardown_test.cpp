// SPDX-License-Identifier: GPL-3.0-or-later
// The ways out of the program keep what the user changed while no mouse took it.

#include "page_fixture.h"

#include "profiles/settings_store.h"
#include "support/map_text_lookup.h"

namespace velkaro::test {
namespace {

class PageWithoutMouse : public PageFixture {
  protected:
    std::vector<FamilyId> receivers() const override { return {}; }
    int32_t savedBrightness() {
        MapTextLookup texts;
        SettingsStore reread(data_.dataFolder(), texts);
        reread.loadSettingsReadOnly();
        return reread.currentCopy().lightBrightness;
    }
};

TEST_F(PageWithoutMouse, TheWindowManagersCloseEndsTheProgramAndSaves) {
    ASSERT_FALSE(page().anyLinkOnline());
    page().store().editCurrent([](ProfileRecord& p) { p.lightBrightness = 3; });
    window().sendMessage(ui::WM_CLOSE);
    h::processEvents();
    EXPECT_FALSE(window().isCreated()) << "the close hid the window instead of ending the program";
    window_.reset(); // what start-up does once the message loop has ended
    EXPECT_EQ(savedBrightness(), 3);
}

TEST_F(PageWithoutMouse, TheExitButtonHidesAndSavesNothingYet) {
    page().store().editCurrent([](ProfileRecord& p) { p.lightBrightness = 4; });
    const int32_t before = savedBrightness();
    ASSERT_TRUE(h::click(window(), QStringLiteral("exit_btn")));
    EXPECT_TRUE(window().isCreated());
    EXPECT_EQ(savedBrightness(), before);
}

} // namespace
} // namespace velkaro::test
