// SPDX-License-Identifier: GPL-3.0-or-later
// The page filled in as a user's would be: several profiles with long names, shortcuts with every
// modifier and a long macro name on the call-outs, every section open, and each link's panel rules;
// rendered at 100 % and 150 %, with no text cut without an ellipsis.

#include "page_fixture.h"

#include "profiles/macro_record.h"
#include "profiles/profile_defaults.h"
#include "texts/utf16.h"

namespace velkaro::test {
namespace {

constexpr char16_t kLongMacroName[] = u"Reload and swap weapons";

class PageLook : public PageFixture {
  protected:
    void fillIn() {
        for (const char16_t* name :
             {u"Evening shooter with a very long profile name indeed", u"Work", u"Racing"}) {
            ProfileRecord record = newProfileRecord();
            ASSERT_TRUE(copyToField(record.name, name));
            page().store().appendProfile(record);
        }
        bool named = false;
        page().store().editCurrent([&](ProfileRecord& p) {
            p.buttons[3].function = 16; // shortcut Ctrl+Shift+Alt+Win+F12
            p.buttons[3].shortcutModifiers = 0x0F;
            p.buttons[3].shortcutKey = 0x45;
            p.buttons[4].function = 17; // a macro with a name as long as one can be: 23 units
            named = copyToField(p.buttons[4].macroName, std::u16string_view(kLongMacroName));
        });
        ASSERT_TRUE(named) << "the name must fit the field";
        ASSERT_TRUE(page().store().saveSettings());
        page().start(); // reads the profiles back and shows them, as at the next start

        for (const char* box : {"ms_2_check_light", "ms_2_check_prate", "ms_2_check_power",
                                "ms_2_check_power_setting", "ms_2_check_wakeup", "ms_2_check_mouse_attribute",
                                "ms_2_check_lift_of_distance", "ms_2_check_key_debounce"}) {
            auto* check = find<ui::CheckBox>(box);
            ASSERT_NE(check, nullptr) << box;
            if (!check->isChecked()) {
                ASSERT_TRUE(h::click(window(), QString::fromLatin1(box))) << box;
            }
        }
        h::processEvents();
    }
};

TEST_F(PageLook, FilledInPageFitsAtBothScales) {
    fillIn();
    const QStringList cut = h::clippedTexts(window());
    EXPECT_TRUE(cut.isEmpty()) << qPrintable(cut.join(QStringLiteral(", ")));
    auto* key4 = find<ui::Button>("ms_2_btn_key_4");
    ASSERT_NE(key4, nullptr);
    EXPECT_TRUE(key4->shownText().contains(QStringLiteral("Ctrl")));
    auto* key5 = find<ui::Button>("ms_2_btn_key_5");
    ASSERT_NE(key5, nullptr);
    EXPECT_TRUE(key5->shownText().endsWith(QString::fromUtf16(kLongMacroName)))
        << qPrintable(key5->shownText());
    EXPECT_TRUE(h::saveScreenshot(window(), h::artifactPath(QStringLiteral("page_filled_100.png")), 1.0));
    EXPECT_TRUE(h::saveScreenshot(window(), h::artifactPath(QStringLiteral("page_filled_150.png")), 1.5));
}

TEST_F(PageLook, EveryLinksPanelRulesLeaveNoEmptyFrame) {
    fillIn();
    // Bluetooth LE alone: the polling-rate panel goes with its frame.
    page().links().online4K.store(0);
    page().links().bleOnline.store(1);
    page().applyLinkPanelRules();
    h::processEvents();
    EXPECT_FALSE(window().findControl(QStringLiteral("ms_2_panel_prate"))->isVisible());
    EXPECT_TRUE(h::clippedTexts(window()).isEmpty());
    EXPECT_TRUE(h::saveScreenshot(window(), h::artifactPath(QStringLiteral("page_ble_rules.png")), 1.0));
    // The 2.4 GHz receiver: three options fewer, the panel back.
    page().links().bleOnline.store(0);
    page().links().online2G4.store(1);
    page().applyLinkPanelRules();
    h::processEvents();
    EXPECT_TRUE(window().findControl(QStringLiteral("ms_2_panel_prate"))->isVisible());
    EXPECT_FALSE(find<ui::Option>("ms_2_btn_prate_7")->isVisible());
    EXPECT_TRUE(h::clippedTexts(window()).isEmpty());
    EXPECT_TRUE(h::saveScreenshot(window(), h::artifactPath(QStringLiteral("page_2g4_rules.png")), 1.5));
}

} // namespace
} // namespace velkaro::test
