// SPDX-License-Identifier: GPL-3.0-or-later
// Tabs, containers, the colour palette, progress, and windows with kinds of their own.

#include "ui/controls.h"
#include "ui/window_constants.h"
#include "ui_fixture.h"

#include <QImage>
#include <QTest>

namespace velkaro::ui::test {
namespace {

namespace h = velkaro::ui::testing;

// Builds windows from XML layouts and checks how their controls behave when driven by code and by
// simulated mouse input. The usual path is to open a layout, look up a control by name, act on it,
// then read its state or the notifications the recording window has collected. Several tests share
// this first layout, but each opens a window of its own, so no state passes between them. Later
// tests write their own layouts and window classes to follow creation, failure and destruction.
// Where an effect arrives through the event queue, events are processed before the result is read.
const std::string kParts = R"(<Window size="400,300">
  <VerticalLayout name="root">
    <TabLayout name="tabs" selectedid="1" height="60">
      <VerticalLayout name="page_0"><Label name="in_0" text="zero"/></VerticalLayout>
      <VerticalLayout name="page_1"><Label name="in_1" text="one"/></VerticalLayout>
      <VerticalLayout name="page_2"><Label name="in_2" text="two"/></VerticalLayout>
    </TabLayout>
    <VerticalLayout name="column" scroll="true" height="60">
      <Control height="200" bkcolor="#FF2A2E37"/><Label name="last" text="end" height="20"/>
    </VerticalLayout>
    <ColorPalette name="ColorPallet" height="120"/>
    <Progress name="ring" style="ring" min="0" max="100" value="150" width="24" height="24"/>
    <HorizontalLayout height="40"><Control/>
      <Button name="callout" text="Left" float="true" pos="10,5,60,24"/>
    </HorizontalLayout>
  </VerticalLayout>
</Window>)";

class ControlsTest : public WindowTest {};

TEST_F(ControlsTest, TabSwitchShowsOnePage) {
    auto& w = open(kParts);
    auto* tabs = w.find<TabLayout>("tabs");
    ASSERT_NE(tabs, nullptr);
    // The layout's selectedid="1" counts from zero, so the second page is the one showing at the
    // start.
    EXPECT_EQ(tabs->currentSel(), 1);
    EXPECT_TRUE(w.findControl("page_1")->widget()->isVisible());
    EXPECT_FALSE(w.findControl("page_0")->widget()->isVisible());
    EXPECT_TRUE(tabs->selectItem(2));
    EXPECT_TRUE(w.findControl("page_2")->widget()->isVisible());
    EXPECT_FALSE(w.findControl("page_1")->widget()->isVisible());
    // With three pages the valid indexes are 0 to 2. Both 3 and -1 are refused with false, and the
    // selection stays at 2.
    EXPECT_FALSE(tabs->selectItem(3));
    EXPECT_FALSE(tabs->selectItem(-1));
    EXPECT_EQ(tabs->currentSel(), 2);
    EXPECT_TRUE(tabs->selectItem(0));
    EXPECT_EQ(tabs->currentSel(), 0);
    // Controls on hidden pages are still found.
    EXPECT_NE(w.findControl("in_2"), nullptr);
    // Page changes made from code are silent: even the successful selectItem calls above leave no
    // user-visible notification.
    EXPECT_TRUE(w.userVisible().empty());
}

TEST_F(ControlsTest, ScrollColumnToItsEnd) {
    auto& w = open(kParts);
    auto* column = w.find<Container>("column");
    ASSERT_TRUE(column->isScroll());
    Control* last = w.findControl("last");
    // Maps the label's top-left corner into the column's coordinates and tests for overlap with
    // the visible area. Partial overlap is enough to count as shown.
    auto lastShown = [&] {
        const QRect r(last->widget()->mapTo(column->widget(), QPoint(0, 0)), last->widget()->size());
        return column->widget()->rect().intersects(r);
    };
    // The control above the label is 200 high and the column only 60, so the label begins far
    // below the visible part until the column is scrolled.
    EXPECT_FALSE(lastShown()) << last->widget()->mapTo(column->widget(), QPoint(0, 0)).y() << " "
                              << column->widget()->height() << " " << column->content()->height();
    column->scrollToEnd();
    EXPECT_TRUE(lastShown());
}

TEST_F(ControlsTest, FloatingControlSitsAtItsPosition) {
    auto& w = open(kParts);
    Control* callout = w.findControl("callout");
    Control* row = callout->parentControl();
    // The pos attribute "10,5,60,24" reads as x, y, width and height, relative to the row that
    // contains the button and not to the window.
    EXPECT_EQ(callout->widget()->geometry(), QRect(10, 5, 60, 24));
    // The control's own left() and top() may count from another origin than the widget geometry,
    // so only their difference from the row is compared.
    EXPECT_EQ(callout->left() - row->left(), 10);
    EXPECT_EQ(callout->top() - row->top(), 5);
}

TEST_F(ControlsTest, PaletteColourFromCodeIsExactAndSilent) {
    auto& w = open(kParts);
    auto* palette = w.find<ColorPalette>("ColorPallet");
    // Each colour must come back bit for bit. A palette that kept only a rounded marker position
    // could return a neighbouring colour instead.
    for (uint32_t c : {0xFFFF4000u, 0xFF1EB40Au, 0xFF48B1FFu, 0xFFFFFFFFu, 0xFF000000u, 0xFF7F00FFu}) {
        palette->setSelectColor(c);
        EXPECT_EQ(palette->selectColor(), c);
    }
    // The alpha byte given here is 00 and the one read back is FF; the three colour bytes 12 34 56
    // are unchanged.
    palette->setSelectColor(0x00123456);
    EXPECT_EQ(palette->selectColor(), 0xFF123456u); // shown and read opaque
    EXPECT_TRUE(w.userVisible().empty());
}

TEST_F(ControlsTest, PaletteDragNotifiesWhileMovingAndOnRelease) {
    auto& w = open(kParts);
    auto* palette = w.find<ColorPalette>("ColorPallet");
    // Setting the colour from code sends no notification, so the two records counted below come
    // from the drag alone.
    palette->setSelectColor(0xFF000000);
    ASSERT_TRUE(h::dragPalette(w, "ColorPallet", QPoint(2, 2), true));
    const auto seen = w.userVisible();
    // Asserted rather than expected, because the lines below index into the list and would read
    // past its end if a notification were absent.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].type, "colorchanged");
    EXPECT_EQ(seen[1].type, "colorchangedbuttonup");
    EXPECT_EQ(seen[1].sender, "ColorPallet");
    // Near the top-left corner: a saturated red at full brightness.
    const QColor picked = QColor::fromRgb(palette->selectColor());
    EXPECT_EQ(palette->selectColor() >> 24, 0xFFu);
    // Bounds instead of an exact value: the drag ends a little inside the corner, so the red is
    // close to full but need not be 255.
    EXPECT_GT(picked.red(), 240);
    EXPECT_LT(picked.blue(), 40);
}

TEST_F(ControlsTest, ProgressClampsToItsRange) {
    auto& w = open(kParts);
    auto* ring = w.find<Progress>("ring");
    EXPECT_TRUE(ring->isRing());
    // The layout asks for 150 with a maximum of 100, so clamping applies to attributes as well as
    // to setValue.
    EXPECT_EQ(ring->value(), 100);
    ring->setValue(-3);
    EXPECT_EQ(ring->value(), 0);
    ring->setValue(42);
    EXPECT_EQ(ring->value(), 42);
}

// Supplies one control kind of its own and records the kinds it is asked for, so a test can see
// which names the layout builder could not resolve by itself.
class CustomKinds : public RecordingWindow {
  public:
    using RecordingWindow::RecordingWindow;
    // Null means the kind is unknown here too, and creation of the window then fails. The new Box
    // is handed to the caller and no pointer to it is kept.
    Control* CreateControl(const QString& kind) override {
        asked.push_back(kind);
        return kind == "Swatch" ? new Box : nullptr;
    }
    std::vector<QString> asked;
};

TEST_F(ControlsTest, KindsOfTheWindowsOwnAndUnknownKinds) {
    resources_.write(
        "custom.xml",
        R"(<Window><VerticalLayout><Swatch name="s" bkcolor="#FF00FF00"/></VerticalLayout></Window>)");
    CustomKinds custom("custom.xml");
    ASSERT_TRUE(custom.create(nullptr, {}, WS_POPUP, 0, 0, 0)) << custom.lastError().toStdString();
    ASSERT_NE(custom.findControl("s"), nullptr);
    // The attribute of the layout was applied to the Box, so a control made by the window is set
    // up like a built-in one.
    EXPECT_EQ(custom.findControl("s")->bkColor(), 0xFF00FF00u);

    resources_.write("unknown.xml",
                     R"(<Window><VerticalLayout><Label/><Gizmo name="g"/></VerticalLayout></Window>)");
    CustomKinds unknown("unknown.xml");
    EXPECT_FALSE(unknown.create(nullptr, {}, WS_POPUP | WS_VISIBLE, 0, 0, 0));
    EXPECT_TRUE(unknown.lastError().contains("Gizmo"));
    // VerticalLayout and Label do not appear in the list: the window is asked only about kinds the
    // builder does not know.
    EXPECT_EQ(unknown.asked, std::vector<QString>{"Gizmo"});
    EXPECT_FALSE(unknown.isCreated());
    // A window whose creation failed can still be asked to run modally. It returns -1 at once
    // instead of waiting for a close that cannot come.
    EXPECT_EQ(unknown.showModal(), -1);

    // Four ways to be no window layout: a root without content, another root element, two children
    // where one is allowed, and text that is not XML.
    for (const char* bad : {"<Window/>", "<Menu/>", "<Window><Label/><Label/></Window>", "garbage"}) {
        resources_.write("bad.xml", bad);
        RecordingWindow w("bad.xml");
        EXPECT_FALSE(w.create(nullptr, {}, WS_POPUP, 0, 0, 0)) << bad;
    }
}

TEST_F(ControlsTest, CloseEndsTheWindowAndDestroyRunsTheHooksOnce) {
    struct Watched : RecordingWindow {
        using RecordingWindow::RecordingWindow;
        // Leaving handled false lets WM_DESTROY travel on to the recording base class, which is
        // why the message count further down is 1 and not 0.
        intptr_t OnDestroy(uintptr_t, intptr_t, bool& handled) override {
            ++destroyed;
            handled = false;
            return 0;
        }
        void OnFinalMessage() override { ++finals; }
        int destroyed = 0;
        int finals = 0;
    };
    resources_.write("w.xml", kParts);
    Watched w("w.xml");
    ASSERT_TRUE(w.create(nullptr, {}, WS_POPUP | WS_VISIBLE, 0, 0, 0));
    EXPECT_TRUE(w.isVisible());
    // The window is already hidden when close returns. The hooks and the close code are checked
    // only after the event queue has run.
    w.close(7);
    EXPECT_FALSE(w.isVisible());
    h::processEvents();
    EXPECT_EQ(w.closeCode(), 7);
    EXPECT_EQ(w.destroyed, 1);
    EXPECT_EQ(w.finals, 1);
    int destroyMessages = 0;
    for (const auto& m : w.messages)
        destroyMessages += m.msg == WM_DESTROY;
    EXPECT_EQ(destroyMessages, 1); // OnDestroy left it unhandled
    // The controls are gone after destruction, but the window object itself remains and answers
    // lookups with null.
    EXPECT_EQ(w.findControl("tabs"), nullptr);
    // Destroying a second time must do nothing; the counter stays at 1.
    w.destroyWindow();
    EXPECT_EQ(w.destroyed, 1);
}

TEST_F(ControlsTest, SystemCommandsMinimiseAndRestore) {
    auto& w = open(kParts);
    w.sendMessage(WM_SYSCOMMAND, SC_MINIMIZE);
    // The change of window state is read only after events have been processed, both here and
    // after the restore.
    h::processEvents();
    EXPECT_TRUE(w.isMinimized());
    w.sendMessage(WM_SYSCOMMAND, SC_RESTORE);
    h::processEvents();
    EXPECT_FALSE(w.isMinimized());
    w.showWindow(false);
    EXPECT_FALSE(w.isVisible());
    w.showWindow(true);
    EXPECT_TRUE(w.isVisible());
}

} // namespace
} // namespace velkaro::ui::test

namespace velkaro::ui::test {
namespace {

TEST_F(ControlsTest, ClippedTextsAreFoundUnlessElided) {
    auto& w = open(R"(<Window size="300,100"><HorizontalLayout name="root">
        <Button name="narrow" width="40" text="A rather long caption"/>
        <Label name="fits" width="200" text="Short"/>
        <Label name="elided" width="40" text="A rather long caption" elide="true"/>
        <CheckBox name="tight" width="60" style="switch" text="Lighting"/>
      </HorizontalLayout></Window>)");
    // Both buttons with the long caption are 40 wide, yet only "narrow" is listed, because
    // "elided" shortens its text on purpose. "tight" is listed since the switch takes part of its
    // 60 pixels. The names are expected in layout order.
    EXPECT_EQ(testing::clippedTexts(w), (QStringList{"narrow", "tight"}));
}

} // namespace
} // namespace velkaro::ui::test

namespace velkaro::ui::test {
namespace {

// A window that ends itself from one of its own click handlers and deletes its object.
class SelfEnding : public RecordingWindow {
  public:
    using RecordingWindow::RecordingWindow;
    // Static because the count is read after the object has deleted itself.
    static int finals;
    void OnClick(Notification&) override { destroyWindow(); }
    // The deletion comes last: once it has run, no member may be touched, and the callers further
    // up the stack must not use the window either.
    void OnFinalMessage() override {
        ++finals;
        delete this;
    }
};
int SelfEnding::finals = 0;

TEST_F(ControlsTest, WindowEndingItselfInsideItsOwnHandlerIsSafe) {
    resources_.write(
        "self.xml",
        R"(<Window size="100,60"><VerticalLayout><Button name="b" text="Go"/></VerticalLayout></Window>)");
    // Has to come from new, because OnFinalMessage deletes it. The test does not delete it, and a
    // local object would be destroyed twice.
    auto* w = new SelfEnding("self.xml");
    ASSERT_TRUE(w->create(nullptr, {}, WS_POPUP | WS_VISIBLE, 0, 0, 0));
    testing::processEvents();
    // By the time this call returns, w points to a deleted object, so nothing below may use it.
    // The outcome is read from the static counter.
    ASSERT_TRUE(testing::click(*w, "b"));
    EXPECT_EQ(SelfEnding::finals, 1);
    // Runs whatever is still queued, so that a late event aimed at the deleted window would show
    // up in this test and not in a later one.
    testing::processEvents();
}

} // namespace
} // namespace velkaro::ui::test

namespace velkaro::ui::test {
namespace {

TEST_F(ControlsTest, ListDrawsItsOwnFace) {
    auto& w =
        open(R"(<Window size="200,120" bkcolor="#FF16181D"><VerticalLayout name="root" padding="20,20,20,20">
        <List name="list" bkcolor="#FFFF0000" bordercolor="#FF00FF00" bordersize="1"/></VerticalLayout></Window>)");
    const QString png = testing::artifactPath("list_face_test.png");
    ASSERT_TRUE(testing::saveScreenshot(w, png));
    const QImage image(png);
    // The mask drops the alpha byte. With padding 20 the list covers about 20 to 180 across and 20
    // to 100 down, so (100, 60) lies well inside it and away from its border.
    EXPECT_EQ(image.pixel(100, 60) & 0xFFFFFF, 0xFF0000u);
    // (5, 5) lies in the padding, where the window's own background has to show through.
    EXPECT_EQ(image.pixel(5, 5) & 0xFFFFFF, 0x16181Du);
}

} // namespace
} // namespace velkaro::ui::test

namespace velkaro::ui::test {
namespace {

TEST_F(ControlsTest, CaptionStripDragsTheWindow) {
    auto& w = open(R"(<Window size="200,120" caption="30"><VerticalLayout name="root">
        <Label name="title" text="Title" height="30"/><Button name="b" text="B" height="30"/></VerticalLayout></Window>)");
    w.moveWindow(100, 100, 200, 120);
    testing::processEvents();
    // Taken after the move has been processed, so the later difference contains the drag alone and
    // not the initial placement.
    const QPoint before = w.windowRect().topLeft();
    QWidget* host = w.nativeWindow();
    // y = 10 is inside the 30-pixel caption strip. The pointer then goes from (50, 10) to (90,
    // 30), so the window must move by (40, 20).
    QTest::mousePress(host, Qt::LeftButton, Qt::NoModifier, QPoint(50, 10));
    QTest::mouseMove(host, QPoint(90, 30));
    QTest::mouseRelease(host, Qt::LeftButton, Qt::NoModifier, QPoint(90, 30));
    testing::processEvents();
    EXPECT_EQ(w.windowRect().topLeft() - before, QPoint(40, 20));

    // Below the strip nothing moves.
    const QPoint after = w.windowRect().topLeft();
    // y = 100 is below the strip and also below the label and the button, which together reach
    // only to 60, so the press lands on empty window area.
    QTest::mousePress(host, Qt::LeftButton, Qt::NoModifier, QPoint(50, 100));
    QTest::mouseMove(host, QPoint(90, 110));
    QTest::mouseRelease(host, Qt::LeftButton, Qt::NoModifier, QPoint(90, 110));
    EXPECT_EQ(w.windowRect().topLeft(), after);
}

} // namespace
} // namespace velkaro::ui::test
