// SPDX-License-Identifier: GPL-3.0-or-later
// Key names on the page follow the keyboard layout that is active now.

#include "page_fixture.h"

#include "keys/active_keyboard_layout.h"
#include "platform/xkb_keyboard_layout.h"
#include "ui/keyboard_layout_watch.h"

namespace velkaro::test {
namespace {

class PageKeyboardLayout : public PageFixture {
  protected:
    void TearDown() override {
        activeKeyboardLayout().set(before_);
        PageFixture::TearDown();
    }
    std::shared_ptr<const KeyboardLayout> before_ = activeKeyboardLayout().current();
};

TEST_F(PageKeyboardLayout, AShortcutLabelFollowsALayoutSwitch) {
    activeKeyboardLayout().set(makeKeyboardLayout("us", nullptr));
    page().store().editCurrent([](ProfileRecord& p) {
        p.buttons[3].function = 16;
        p.buttons[3].shortcutModifiers = 0x01; // Ctrl
        p.buttons[3].shortcutKey = 0x14;       // the key at the position of US "Q"
    });
    page().refresh();
    auto* key4 = find<ui::Button>("ms_2_btn_key_4");
    ASSERT_NE(key4, nullptr);
    EXPECT_TRUE(key4->shownText().endsWith(QLatin1Char('Q'))) << qPrintable(key4->shownText());

    // What the watch does when the X server reports a switch: reload, then tell.
    activeKeyboardLayout().set(makeKeyboardLayout("fr", nullptr));
    emit ui::KeyboardLayoutWatch::instance().layoutChanged();
    h::processEvents();
    EXPECT_TRUE(key4->shownText().endsWith(QLatin1Char('A'))) << qPrintable(key4->shownText());
}

} // namespace
} // namespace velkaro::test
