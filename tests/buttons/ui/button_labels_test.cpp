// SPDX-License-Identifier: GPL-3.0-or-later
// The key buttons' labels on the real main window layout: label keys, composed shortcut and macro
// texts, and the whole text as tool tip where a call-out is too narrow for it.

#include "buttons/ui/button_labels.h"
#include "common/dialog_fixture.h"
#include "profiles/profile_defaults.h"
#include "texts/utf16.h"
#include "ui/control.h"
#include "ui/controls.h"
#include "ui/window_constants.h"

#include <memory>

namespace velkaro::test {
namespace {

// Drives labelButton and labelButtons against a window built from main.xml and compares what the
// key controls show with texts looked up by key. SetUp refills profile_ with defaults, creates the
// window and turns its device tab to item 2. A test then changes profile_, labels, and reads the
// control back through key(). Button indices count from 0 but control names from 1, so buttons[4]
// appears on ms_2_btn_key_5. Where the text alone matters, a test calls buttonLabelText and leaves
// the window untouched.
class ButtonLabelsTest : public ProjectResourcesTest {
  protected:
    void SetUp() override {
        ProjectResourcesTest::SetUp();
        resetProfileDefaults(profile_);
        window_ = std::make_unique<LayoutWindow>(QStringLiteral("main.xml"));
        // A fatal failure here ends SetUp and gtest skips the test body, so no test runs on a
        // window that was not created.
        ASSERT_TRUE(window_->create(nullptr, {}, ui::WS_POPUP | ui::WS_VISIBLE, 0, 0, 0, 800, 572))
            << window_->lastError().toStdString();
        window_->find<ui::TabLayout>(QStringLiteral("device_tab_switch"))->selectItem(2);
        h::processEvents();
    }
    void TearDown() override {
        // The window goes before the base class tears down; left to the member's destructor, it
        // would outlive that step.
        window_.reset();
        ProjectResourcesTest::TearDown();
    }
    ui::Control* key(int number) const {
        return window_->findControl(QStringLiteral("ms_2_btn_key_%1").arg(number));
    }
    QString text(const char* key) const {
        return ui::ResourceManager::instance().text(QString::fromLatin1(key));
    }
    const KeyboardLayout& us() const { return *usLayout_; }

    ProfileRecord profile_{};
    std::unique_ptr<LayoutWindow> window_;
    std::shared_ptr<const KeyboardLayout> usLayout_ = fixedUsKeyboardLayout();
};

TEST_F(ButtonLabelsTest, CatalogCodesShowTheirLabelKeys) {
    struct Case {
        uint8_t code;
        const char* key; // "" for a code without a label
    };
    for (const Case c : {Case{1, "left_click_text"}, Case{51, "task_view_text"}, Case{39, "undo_text"},
                         Case{19, ""}, Case{15, ""}, Case{255, ""}}) {
        profile_.buttons[4].function = c.code;
        labelButton(window_->manager(), 4, profile_, us());
        ui::Control* button = key(5);
        SCOPED_TRACE(int(c.code));
        EXPECT_TRUE(button->textIsKey());
        EXPECT_EQ(button->text(), c.key);
        // An empty key is not looked up: a code without a label must show an empty text, though
        // textIsKey() stays true for it.
        EXPECT_EQ(button->shownText(), *c.key ? text(c.key) : QString());
    }
    // If the lookup merely handed back its key, the loop's comparisons would hold without any
    // translated text.
    EXPECT_NE(text("task_view_text"), "task_view_text"); // the language file has it
}

TEST_F(ButtonLabelsTest, ShortcutsComposeModifiersInBitOrderThenTheKeyName) {
    // A reference into profile_, so each change below reaches labelButton through the profile
    // passed to it.
    ButtonAssignment& b = profile_.buttons[1];
    b.function = 16;
    b.shortcutModifiers = 0x05; // Ctrl and Alt
    b.shortcutKey = 0x3A;       // F1
    labelButton(window_->manager(), 1, profile_, us());
    // A composed text is no catalogue key, so the control must show it as it stands instead of
    // looking it up.
    EXPECT_FALSE(key(2)->textIsKey());
    EXPECT_EQ(key(2)->text(),
              text("keyboard_ctrl_text") + "+" + text("keyboard_alt_text") + "+" + text("key_F1"));

    b.shortcutModifiers = 0x0F;
    b.shortcutKey = 0x06;
    EXPECT_EQ(buttonLabelText(b, us(), ui::ResourceManager::instance().texts()),
              text("keyboard_ctrl_text") + "+" + text("keyboard_shift_text") + "+" +
                  text("keyboard_alt_text") + "+" + text("keyboard_win_text") + "+C");
    // Only a modifier: the composed text ends with its "+".
    b.shortcutModifiers = 0x01;
    // Key code 0 contributes no name, and the separator after the modifier stays.
    b.shortcutKey = 0;
    EXPECT_EQ(buttonLabelText(b, us(), ui::ResourceManager::instance().texts()),
              text("keyboard_ctrl_text") + "+");
}

TEST_F(ButtonLabelsTest, MacrosShowTheAssignTextDirectlyFollowedByTheName) {
    ButtonAssignment& b = profile_.buttons[0];
    b.function = 17;
    ASSERT_TRUE(copyToField(b.macroName, u"Burst"));
    labelButton(window_->manager(), 0, profile_, us());
    EXPECT_FALSE(key(1)->textIsKey());
    EXPECT_EQ(key(1)->text(), text("assign_macro_text") + "Burst");

    // A name that fills the field without a terminator still reads as its 24 units.
    for (auto& unit : b.macroName)
        unit = u'x';
    EXPECT_EQ(buttonLabelText(b, us(), ui::ResourceManager::instance().texts()),
              text("assign_macro_text") + QString(24, u'x'));
}

TEST_F(ButtonLabelsTest, ALabelTooWideForItsCallOutElidesWithTheWholeTextAsToolTip) {
    ui::Control* button = key(2);
    const QString layoutTip = button->widget()->toolTip();
    // With an empty layout tip, the check that it returns at the end would prove little.
    ASSERT_FALSE(layoutTip.isEmpty());

    ButtonAssignment& b = profile_.buttons[1];
    b.function = 16;
    b.shortcutModifiers = 0x0F;
    b.shortcutKey = 0x3A;
    labelButton(window_->manager(), 1, profile_, us());
    const QString whole = button->text();
    EXPECT_EQ(button->widget()->toolTip(), whole);
    EXPECT_TRUE(button->look().elide);

    // Back to a label that fits: the layout's tool tip returns.
    b.function = 1;
    labelButton(window_->manager(), 1, profile_, us());
    EXPECT_EQ(button->widget()->toolTip(), layoutTip);
    EXPECT_TRUE(button->toolTipIsKey());
}

TEST_F(ButtonLabelsTest, FilledInCallOutsClipNothing) {
    profile_.buttons[0].function = 17;
    ASSERT_TRUE(copyToField(profile_.buttons[0].macroName, u"A long macro name here"));
    profile_.buttons[1].function = 16;
    profile_.buttons[1].shortcutModifiers = 0x0F;
    profile_.buttons[1].shortcutKey = 0x45; // F12
    profile_.buttons[2].function = 81;      // a long label key
    profile_.buttons[16].function = 17;     // a fixed button with a macro copy
    ASSERT_TRUE(copyToField(profile_.buttons[16].macroName, u"Fixed macro"));
    labelButtons(window_->manager(), profile_, us());
    h::processEvents();
    // Joining the clipped texts makes a failure print which ones they are.
    EXPECT_EQ(h::clippedTexts(*window_).join(", ").toStdString(), "");
    for (int i = 1; i <= 18; ++i)
        EXPECT_FALSE(key(i)->shownText().isEmpty()) << i;
    savePictures(*window_, QStringLiteral("button_labels"));
}

TEST_F(ButtonLabelsTest, IndicesOutsideTheButtonsChangeNothing) {
    const QString before = key(1)->text();
    // 51 is a code with a label of its own, so if either call below relabelled the first button,
    // its text would change. Valid indices run from 0 to 17; -1 and 18 lie just outside.
    profile_.buttons[0].function = 51;
    labelButton(window_->manager(), -1, profile_, us());
    labelButton(window_->manager(), 18, profile_, us());
    EXPECT_EQ(key(1)->text(), before);
    // A window without the buttons is left alone as well.
    LayoutWindow other(QStringLiteral("msg.xml"));
    ASSERT_TRUE(other.create(nullptr, {}, ui::WS_POPUP, 0, 0, 0));
    // Nothing is asserted afterwards: the call only has to return although msg.xml has none of the
    // controls.
    labelButtons(other.manager(), profile_, us());
}

} // namespace
} // namespace velkaro::test
