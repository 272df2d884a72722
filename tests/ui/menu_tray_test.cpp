// SPDX-License-Identifier: GPL-3.0-or-later
// Menu windows and the tray icon.

#include "platform/window_messages.h"
#include "ui/menu_window.h"
#include "ui/tray_icon.h"
#include "ui_fixture.h"

#include <QSystemTrayIcon>

namespace velkaro::ui::test {
namespace {

namespace h = velkaro::ui::testing;

// Opens menus and tray icons against a small host window and checks what reaches that window. A
// click on a menu item posts a record to the host, which copies it and releases it once events are
// processed, so tests must pump events before looking at the commands. The tray tests use the real
// lack of a notification area first, then a replaceable probe that turns it on and off. This
// layout serves as the host's test.xml and also as an example of a file that is not a menu.
const std::string kHost = R"(<Window size="200,100"><VerticalLayout name="root"/></Window>)";

// Records the 1027 records a window receives and hands each back.
class MenuHost : public RecordingWindow {
  public:
    MenuHost() : RecordingWindow("test.xml") {}
    intptr_t HandleCustomMessage(uint32_t msg, uintptr_t w, intptr_t l, bool& handled) override {
        if (msg == WM_MENU_COMMAND) {
            // The message's first parameter carries a pointer to the record, and the receiver has
            // to release it.
            auto* record = reinterpret_cast<MenuCommand*>(w);
            // Stored by value, and before the release below, since the pointer must not be used
            // after that.
            if (record) commands.push_back(*record);
            manager().releaseObject(record);
            // Marks the message as dealt with and returns without passing it on, so the released
            // pointer goes no further.
            handled = true;
            return 0;
        }
        return RecordingWindow::HandleCustomMessage(msg, w, l, handled);
    }
    std::vector<MenuCommand> commands;
};

class MenuTest : public ::testing::Test {
  protected:
    // The order counts: test.xml has to be written before the host is created from it. A failed
    // ASSERT in here makes GoogleTest skip the test body.
    void SetUp() override {
        h::application();
        res_.write("test.xml", kHost);
        // One entry for each case the tests need: a header, items with user data, a hidden item, a
        // separator, a submenu and a disabled item.
        res_.write("menu.xml", R"(<Menu width="180">
            <MenuGroup text="group_mouse_text" textkey="true">
              <MenuItem name="ms_2_click" text="left_click_text" textkey="true" userdata="1"/>
              <MenuItem name="ms_2_menu" text="Right" userdata="2"/>
              <MenuItem name="hidden_one" text="Hidden" visible="false"/>
            </MenuGroup>
            <MenuSeparator/>
            <MenuItem name="more" text="More"><MenuItem name="ms_2_volume_up" text="Volume up"/></MenuItem>
            <MenuItem name="Exit" text="exit_text" textkey="true" enabled="false"/>
          </Menu>)");
        // Gives texts for two keys, so a test can tell a looked-up text ("Left click") from the
        // key written in the layout.
        ASSERT_TRUE(ResourceManager::instance().loadLanguageFromString(
            R"(<texts><text key="left_click_text">Left click</text><text key="exit_text">Exit</text></texts>)"));
        ASSERT_TRUE(host_.create(nullptr, {}, WS_POPUP | WS_VISIBLE, 0, 0, 0));
    }
    // Declared before host_, so the folder is destroyed after the window that was built from it.
    TempResources res_;
    MenuHost host_;
};

TEST_F(MenuTest, OpensAtThePointAndFitsItsVisibleRows) {
    auto menu = MenuWindow::open(host_.manager(), "menu.xml", QPoint(100, 50));
    ASSERT_NE(menu, nullptr);
    // header, two visible items, separator, submenu item, exit item
    EXPECT_EQ(menu->visibleItemCount(), 6);
    EXPECT_EQ(menu->geometry().topLeft(), QPoint(100, 50));
    // Every visible row counts 22, the header and the separator too, plus 4 for the whole menu: 6
    // * 22 + 4 = 136. The width is the one set in the layout.
    EXPECT_EQ(menu->geometry().height(), 6 * 22 + 4);
    EXPECT_EQ(menu->geometry().width(), 180);
    // Showing the hidden item changes the count at once. The size is compared after fitSize(),
    // when seven rows give 7 * 22 + 4 = 158.
    ASSERT_TRUE(menu->setItemVisible("hidden_one", true));
    EXPECT_EQ(menu->visibleItemCount(), 7);
    menu->moveTo(QPoint(100, 10));
    menu->fitSize();
    EXPECT_EQ(menu->geometry(), QRect(100, 10, 180, 7 * 22 + 4));
    h::saveScreenshot(menu->widget(), h::artifactPath("menu_test.png"));
}

TEST_F(MenuTest, ClickPostsTheRecordAndClosesTheMenu) {
    auto menu = MenuWindow::open(host_.manager(), "menu.xml", QPoint(0, 0));
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(h::clickMenuItem(*menu, "ms_2_click"));
    // The menu closes during the click, while the command reaches the host later. A handler
    // therefore runs with the menu already closed.
    EXPECT_FALSE(menu->isOpen());
    EXPECT_TRUE(host_.commands.empty()); // posted, not sent
    h::processEvents();
    ASSERT_EQ(host_.commands.size(), 1u);
    EXPECT_EQ(host_.commands[0].name, "ms_2_click");
    EXPECT_EQ(host_.commands[0].userData, "1");
    // The record holds the text as shown to the user, not the key left_click_text.
    EXPECT_EQ(host_.commands[0].text, "Left click");
}

TEST_F(MenuTest, HeadersDisabledItemsAndSubmenuParentsPostNothing) {
    auto menu = MenuWindow::open(host_.manager(), "menu.xml", QPoint(0, 0));
    ASSERT_NE(menu, nullptr);
    // Refused for three different reasons: the item is disabled, it only opens a submenu, or no
    // item has that name.
    EXPECT_FALSE(menu->clickItem("Exit"));
    EXPECT_FALSE(menu->clickItem("more"));
    EXPECT_FALSE(menu->clickItem("nothing"));
    ASSERT_TRUE(menu->openSubmenu("more"));
    ASSERT_NE(menu->submenu(), nullptr);
    EXPECT_EQ(menu->submenu()->visibleItemCount(), 1);
    // The click goes through the top menu, though the item belongs to its open submenu.
    ASSERT_TRUE(h::clickMenuItem(*menu, "ms_2_volume_up"));
    h::processEvents();
    // A single record also proves that the three refused clicks above posted nothing, as events
    // were not processed in between.
    ASSERT_EQ(host_.commands.size(), 1u);
    EXPECT_EQ(host_.commands[0].name, "ms_2_volume_up");
    EXPECT_FALSE(menu->isOpen());
}

TEST_F(MenuTest, RecordIsFreedWhenTheWindowGoesBeforeDelivery) {
    {
        // Declared before the menu, so at the end of the block the menu goes first and the host
        // second. No events are processed in the block, which leaves the posted record undelivered
        // when its window is destroyed.
        MenuHost doomed;
        ASSERT_TRUE(doomed.create(nullptr, {}, WS_POPUP | WS_VISIBLE, 0, 0, 0));
        auto menu = MenuWindow::open(doomed.manager(), "menu.xml", QPoint(0, 0));
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(menu->clickItem("ms_2_menu"));
    }
    // The sanitizer build reports the record if it leaked.
    h::processEvents();
}

TEST_F(MenuTest, BadMenuLayoutsGiveNoMenu) {
    res_.write("notmenu.xml", kHost);
    QString error;
    // The file is a good layout, but its root is a Window. The error argument is optional, as the
    // second call leaves it out.
    EXPECT_EQ(MenuWindow::open(host_.manager(), "notmenu.xml", QPoint(), &error), nullptr);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(MenuWindow::open(host_.manager(), "missing.xml", QPoint()), nullptr);
}

TEST(TrayIconTest, WithoutANotificationAreaTheIconIsNotShownAndNothingBreaks) {
    h::application();
    // The test makes sense only where no tray exists, so a desktop with one stops it here.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()) << "offscreen has no tray";
    TempResources res;
    res.write("test.xml", kHost);
    RecordingWindow w("test.xml");
    ASSERT_TRUE(w.create(nullptr, {}, WS_POPUP | WS_VISIBLE, 0, 0, 0));
    TrayIcon tray;
    // create() reports that nothing is shown but still keeps the tool tip, and remove() must cope
    // with an icon that never appeared.
    EXPECT_FALSE(tray.create(&w, 107, "Velkaro"));
    EXPECT_FALSE(tray.isShown());
    EXPECT_EQ(tray.toolTip(), "Velkaro");
    tray.remove();
    EXPECT_FALSE(ResourceManager::instance().icon(107).isNull());
}

TEST(TrayIconTest, ANotificationAreaThatComesLaterGetsTheIconAndOneThatGoesTakesItAway) {
    h::application();
    TempResources res;
    res.write("test.xml", kHost);
    RecordingWindow w("test.xml");
    ASSERT_TRUE(w.create(nullptr, {}, WS_POPUP | WS_VISIBLE, 0, 0, 0));
    bool available = false;
    // The probe is shared by all tray icons and refers to the local variable above, so it has to
    // be reset before this test returns.
    TrayIcon::setAvailabilityProbe([&] { return available; });
    // Lives outside the block so that it outlasts the tray whose callback writes to it.
    std::vector<bool> heard;
    {
        TrayIcon tray;
        EXPECT_FALSE(tray.create(&w, 107, "Velkaro"));
        tray.watch([&](bool shown) { heard.push_back(shown); }, 60'000);
        tray.recheck();
        EXPECT_TRUE(heard.empty()) << "nothing changed";
        available = true;
        tray.recheck();
        EXPECT_TRUE(tray.isShown());
        EXPECT_EQ(tray.toolTip(), "Velkaro");
        available = false;
        tray.recheck();
        EXPECT_FALSE(tray.isShown());
        // Removed for good (the teardown): a tray that comes back brings no icon.
        tray.remove();
        available = true;
        tray.recheck();
        EXPECT_FALSE(tray.isShown());
    }
    TrayIcon::setAvailabilityProbe(nullptr);
    // The callback hears changes, not checks: true when the area appears, false when it goes. The
    // first recheck, the removal of the hidden icon and the recheck after it add nothing.
    EXPECT_EQ(heard, (std::vector<bool>{true, false}));
}

} // namespace
} // namespace velkaro::ui::test
