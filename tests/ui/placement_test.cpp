// SPDX-License-Identifier: GPL-3.0-or-later
// Where popups and windows land on screens of every size: kept inside the usable area, flipped to
// the anchor's other side before they are shifted, and a position that fits left as it is.

#include "ui/menu_window.h"
#include "ui/placement.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

namespace velkaro::ui::test {
namespace {

namespace h = velkaro::ui::testing;

} // namespace
} // namespace velkaro::ui::test

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to sit in the namespace QRect
// itself lives in; that is why the test's namespaces are closed above and opened again below.
// Without it a failed comparison would show the rectangle's raw bytes.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QRect& r, std::ostream* os) {
    *os << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}
QT_END_NAMESPACE

namespace velkaro::ui::test {
namespace {

struct Case {
    const char* what;
    // In the order placePopup takes them. All three are QRects, so two of them swapped in a table
    // row would still compile.
    QRect wanted, area, anchor;
    AnchorRule rule;
    QRect expected;
};

TEST(PlacePopup, KeepsFlipsShiftsAndShrinks) {
    const QRect screen(0, 0, 1280, 900);
    // Shares the screen's bottom edge, 32 + 868 = 900, but starts 32 lower.
    const QRect underTopPanel(0, 32, 1280, 868);
    const QRect button(600, 400, 120, 30); // a key button of the window
    const QRect cursor(1260, 885, 1, 1);   // on a tray at the bottom right
    // A popup that ends with its anchor starts at anchor start + anchor size - popup size: the
    // pointer at the bottom right gives 1260 + 1 - 180 = 1081 across and 885 + 1 - 70 = 816 down.
    // One that flips beside its anchor starts a whole popup before it, 1080 - 200 = 880.
    const Case cases[] = {
        {"fits: kept", QRect(720, 400, 200, 300), screen, button, AnchorRule::MayCover,
         QRect(720, 400, 200, 300)},
        {"past the right edge, beside the anchor: flips to its left", QRect(1200, 400, 200, 300), screen,
         QRect(1080, 400, 120, 30), AnchorRule::MayCover, QRect(880, 400, 200, 300)},
        {"past the bottom, beside: ends with the anchor", QRect(720, 700, 200, 300), screen,
         QRect(600, 700, 120, 30), AnchorRule::MayCover, QRect(720, 430, 200, 300)},
        {"above the top (key menu of a high button): starts with the anchor", QRect(720, -120, 200, 576),
         screen, QRect(600, 60, 120, 30), AnchorRule::MayCover, QRect(720, 60, 200, 576)},
        {"starting with the anchor still passes the bottom: shifted up to the edge",
         QRect(720, -120, 200, 576), screen, QRect(600, 500, 120, 30), AnchorRule::MayCover,
         QRect(720, 324, 200, 576)},
        {"taller than the area: takes its height", QRect(720, 100, 200, 576), QRect(0, 0, 640, 450),
         QRect(600, 100, 120, 30), AnchorRule::MayCover, QRect(400, 0, 200, 450)},
        {"tray at the bottom right: above and left of the pointer", QRect(1260, 835, 180, 70), screen, cursor,
         AnchorRule::MayCover, QRect(1081, 816, 180, 70)},
        {"tray at the top left, under a panel: below the pointer", QRect(10, -40, 180, 70), underTopPanel,
         QRect(10, 10, 1, 1), AnchorRule::MayCover, QRect(10, 32, 180, 70)},
        {"below the button, past the bottom: above it", QRect(400, 860, 250, 200), screen,
         QRect(600, 830, 30, 30), AnchorRule::Avoid, QRect(400, 630, 250, 200)},
        {"no room above or below: beside the button", QRect(400, 280, 250, 200), QRect(0, 0, 1280, 300),
         QRect(600, 150, 30, 30), AnchorRule::Avoid, QRect(630, 0, 250, 200)},
        {"on another screen to the right: kept on that one", QRect(2500, 950, 200, 300),
         QRect(1280, 0, 1920, 1080), QRect(2380, 950, 120, 30), AnchorRule::MayCover,
         QRect(2500, 680, 200, 300)},
    };
    for (const Case& c : cases) {
        const QRect got = placePopup(c.wanted, c.area, c.anchor, c.rule);
        EXPECT_EQ(got, c.expected) << c.what;
        // Checked apart from the expected value, so a table row whose own answer leaves the area
        // fails even when placePopup agrees with it.
        EXPECT_TRUE(c.area.contains(got)) << c.what;
        // MayCover rows are left out because they may overlap: the popup at 1081,816 of 180 x 70
        // has its last pixel at 1260,885, right on the pointer. Avoid still lets the two touch: a
        // popup starting at 630 borders a button that covers 600 to 629.
        if (c.rule == AnchorRule::Avoid) {
            EXPECT_FALSE(got.intersects(c.anchor)) << c.what;
        }
    }
}

TEST(KeepWindowOnScreen, TheTitleStripStaysOnTheScreen) {
    // 800 x 572 centred on 1280 x 900 at twice the scale (640 x 450 pixels of the program).
    const QRect centred(-80, -61, 800, 572);
    // The window is larger than the area both ways, so the top left corner wins over staying
    // centred and the overhang goes to the right and bottom.
    const QRect kept = keepWindowOnScreen(centred, QRect(0, 0, 640, 450));
    EXPECT_EQ(kept.topLeft(), QPoint(0, 0));
    // Fitting: kept; past a panel at the top: moved under it.
    EXPECT_EQ(keepWindowOnScreen(QRect(240, 164, 800, 572), QRect(0, 0, 1280, 900)),
              QRect(240, 164, 800, 572));
    EXPECT_EQ(keepWindowOnScreen(QRect(240, 10, 800, 572), QRect(0, 32, 1280, 868)).top(), 32);
}

// Gives the tests a visible host window and a menu of 31 rows, thirty plain ones and a last one,
// "more", that has a submenu.
class MenuPlacement : public ::testing::Test {
  protected:
    void SetUp() override {
        h::application();
        res_.write("host.xml", R"(<Window size="200,100"><VerticalLayout name="root"/></Window>)");
        std::string rows;
        for (int i = 1; i <= 30; ++i)
            rows +=
                "<MenuItem name=\"item_" + std::to_string(i) + "\" text=\"Item " + std::to_string(i) + "\"/>";
        res_.write("long.xml",
                   "<Menu width=\"200\">" + rows +
                       "<MenuItem name=\"more\" text=\"More\"><MenuItem name=\"sub\" text=\"Sub\"/>"
                       "</MenuItem></Menu>");
        // Comes after host.xml is written, since the window is built from that file. A failure
        // here is fatal in SetUp, so GoogleTest skips the test body.
        ASSERT_TRUE(host_.create(nullptr, {}, WS_POPUP | WS_VISIBLE, 0, 0, 0));
    }
    // Declared before host_, so the resources are set up first and outlive the window that uses
    // them.
    TempResources res_;
    RecordingWindow host_{"host.xml"};
};

TEST_F(MenuPlacement, AMenuTallerThanItsAreaScrollsAndItsSubmenuStaysInside) {
    auto menu = MenuWindow::open(host_.manager(), "long.xml", QPoint(100, 100));
    ASSERT_NE(menu, nullptr);
    const QRect area(0, 0, 400, 300);
    // The one-pixel anchor is the point the menu was opened at, as for a menu opened at the
    // pointer.
    menu->keepInside(area, QRect(100, 100, 1, 1));
    EXPECT_TRUE(area.contains(menu->geometry())) << menu->geometry().y() << " " << menu->geometry().height();
    EXPECT_EQ(menu->geometry().height(), 300);
    EXPECT_EQ(menu->scrollOffset(), 0);
    // The last row scrolled into view; a refit keeps the menu inside the same area.
    menu->scrollToRow(menu->rows().size() - 1);
    EXPECT_GT(menu->scrollOffset(), 0);
    h::saveScreenshot(menu->widget(), h::artifactPath("menu_scrolled.png"));
    // The refit must keep both the height limit given by keepInside and the scroll position, hence
    // the same two checks again.
    menu->fitSize();
    EXPECT_EQ(menu->geometry().height(), 300);
    EXPECT_GT(menu->scrollOffset(), 0);
    // The submenu opens beside its item and on the screen, whose right edge it would pass at 300.
    menu->moveTo(QPoint(QGuiApplication::primaryScreen()->availableGeometry().right() - 300, 0));
    menu->fitSize();
    ASSERT_TRUE(menu->openSubmenu("more"));
    ASSERT_NE(menu->submenu(), nullptr);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.contains(menu->submenu()->geometry()));
    // right() is the submenu's last column, so the tolerance of 2 lets the two menus overlap by up
    // to three columns.
    EXPECT_LE(menu->submenu()->geometry().right(), menu->geometry().left() + 2)
        << "past the right edge, the submenu goes to the menu's left";
}

} // namespace
} // namespace velkaro::ui::test
