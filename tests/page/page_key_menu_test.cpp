// SPDX-License-Identifier: GPL-3.0-or-later
// The key assignment menu of the page: where it opens, which buttons open it, and a function
// chosen in it reaching the mouse.

#include "page_fixture.h"

#include "buttons/button_function_catalog.h"
#include "ui/menu_window.h"

#include <functional>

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

// Every row of the menu and of its submenus: it shows the label of the function it assigns, and
// choosing it gives the button that function (and that label).
TEST_F(PageKeyMenu, EveryRowShowsTheLabelOfTheFunctionItAssigns) {
    struct Entry {
        QString name;
        QString text;
        QString parent; // the row whose submenu holds it; empty on the menu itself
    };
    std::vector<Entry> entries;
    ASSERT_TRUE(h::click(window(), QStringLiteral("ms_2_btn_key_2")));
    ASSERT_NE(page().keyMenu(), nullptr);
    std::function<void(const std::vector<ui::MenuWindow::Row>&, const QString&)> collect =
        [&](const std::vector<ui::MenuWindow::Row>& rows, const QString& parent) {
            for (const auto& row : rows) {
                if (row.kind != ui::MenuWindow::Row::Kind::Item || !row.visible) continue;
                if (!row.children.empty()) {
                    collect(row.children, row.name);
                    continue;
                }
                EXPECT_TRUE(row.textIsKey) << row.name.toStdString();
                entries.push_back({row.name, row.text, parent});
            }
        };
    collect(page().keyMenu()->rows(), QString());
    ASSERT_GT(entries.size(), 30u);
    page().keyMenu()->close();
    h::processEvents();

    int assigned = 0;
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.name.toStdString());
        const std::string name = e.name.toStdString();
        // The two dialogs' rows build their labels from what the dialogs return.
        if (name == "ms_2_shortcut" || name == "ms_2_select_macro") continue;
        const uint8_t code = functionCodeForMenuItem(name);
        const ButtonFunction* f = findButtonFunction(code);
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(QString::fromLatin1(f->menuItem.data(), qsizetype(f->menuItem.size())).toLower(),
                  e.name.toLower())
            << "no function of the catalog is assigned by this row";
        EXPECT_EQ(e.text.toStdString(), std::string(labelKeyForFunction(code)));

        ASSERT_TRUE(h::click(window(), QStringLiteral("ms_2_btn_key_2")));
        ui::MenuWindow* menu = page().keyMenu();
        ASSERT_NE(menu, nullptr);
        if (!e.parent.isEmpty()) {
            ASSERT_TRUE(menu->openSubmenu(e.parent));
        }
        h::processEvents();
        ASSERT_TRUE(h::clickMenuItem(*menu, e.name));
        settle();
        EXPECT_EQ(current().buttons[1].function, code);
        EXPECT_EQ(find<ui::Button>("ms_2_btn_key_2")->shownText(),
                  ui::ResourceManager::instance().text(e.text));
        ++assigned;
    }
    EXPECT_GT(assigned, 30);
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
