// SPDX-License-Identifier: GPL-3.0-or-later
// The key assignment menu of the page: where it opens, which buttons open it, and a function
// chosen in it reaching the mouse.

#include "page_fixture.h"

#include "ui/menu_window.h"

namespace velkaro::test {
namespace {

class PageKeyMenu : public PageFixture {};

TEST_F(PageKeyMenu, OpensBesideAKeyButtonAndAChosenFunctionReachesTheMouse) {
    ASSERT_TRUE(h::click(window(), QStringLiteral("ms_2_btn_key_4")));
    ui::MenuWindow* menu = page().keyMenu();
    ASSERT_NE(menu, nullptr);
    auto* button = find<ui::Button>("ms_2_btn_key_4");
    const QRect main = window().windowRect();
    EXPECT_EQ(menu->geometry().topLeft(), QPoint(main.left() + button->right(), main.top() + button->top()));

    // Opening another key's menu replaces the first.
    ASSERT_TRUE(h::click(window(), QStringLiteral("ms_2_btn_key_5")));
    ASSERT_NE(page().keyMenu(), nullptr);
    ASSERT_TRUE(h::clickMenuItem(*page().keyMenu(), QStringLiteral("ms_2_dpi_cycle")));
    settle();
    EXPECT_EQ(current().buttons[4].function, 6);
    EXPECT_EQ(received(), framesOf({buildButtonCommand(current())}));
}

TEST_F(PageKeyMenu, ButtonsThirteenToEighteenOpenNoMenu) {
    for (int n = 13; n <= 18; ++n) {
        h::click(window(), QStringLiteral("ms_2_btn_key_%1").arg(n));
        EXPECT_EQ(page().keyMenu(), nullptr) << n;
    }
}

TEST_F(PageKeyMenu, NearTheBottomOfTheScreenTheMenuOpensHigher) {
    const QRect screen = ui::WindowBase::screenRect();
    window().moveWindow(0, screen.height() - 300, 800, 572);
    h::processEvents();
    ASSERT_TRUE(h::click(window(), QStringLiteral("ms_2_btn_key_8")));
    ui::MenuWindow* menu = page().keyMenu();
    ASSERT_NE(menu, nullptr);
    const int n = menu->visibleItemCount();
    auto* button = find<ui::Button>("ms_2_btn_key_8");
    const QRect main = window().windowRect();
    EXPECT_EQ(menu->geometry().top(), main.top() + button->top() - (n * ui::kMenuRowHeight + 4) + 25);
}

} // namespace
} // namespace velkaro::test
