// SPDX-License-Identifier: GPL-3.0-or-later
// The colour picker on its real layout: the start colour in every part, clamped entry fields,
// presets, the palette, placement at the point, and the result only on OK.

#include "common/dialog_fixture.h"
#include "page/dpi_color_wnd.h"
#include "ui/controls.h"
#include "ui/window_constants.h"

namespace velkaro::test {
namespace {

// Checks the picker in two ways. open() creates the window without a modal loop, so a test can
// type, click and drag in it and then read its colour member, entry fields, palette and preview
// directly. pick() blocks until the dialog closes, so those tests queue a ModalScript step first,
// which acts on the dialog from inside the run, and afterwards judge the optional colour returned.
// Colours are 32-bit values with FF in the top byte, then red, green and blue.
class DpiColorWndTest : public ProjectResourcesTest {
  protected:
    // A picker built as the page builds it, without the modal run.
    std::unique_ptr<CDpiColorWnd> open(uint32_t start, QPoint at = {40, 60}, QRect button = {}) {
        // The start colour, point and anchor are set before create(), because tests read the shown
        // colour and the window's place as soon as open() returns.
        auto w = std::make_unique<CDpiColorWnd>();
        w->colour = start;
        w->openAt = at;
        w->anchor = button;
        EXPECT_TRUE(
            w->create(nullptr, {}, ui::WS_POPUP | ui::WS_VISIBLE, ui::WS_EX_TOOLWINDOW, 0, 0, 800, 800))
            << w->lastError().toStdString();
        h::processEvents();
        return w;
    }
    static QString text(CDpiColorWnd& w, const char* edit) { return w.find<ui::Edit>(edit)->text(); }
    static QStringList rgb(CDpiColorWnd& w) {
        return {text(w, "r_edit"), text(w, "g_edit"), text(w, "b_edit")};
    }
};

TEST_F(DpiColorWndTest, OpensShowingTheStartColourEverywhere) {
    auto w = open(0xFFFF4000, {40, 60}); // R 255, G 64, B 0
    EXPECT_EQ(rgb(*w), QStringList({"255", "64", "0"}));
    EXPECT_EQ(w->find<ui::ColorPalette>("ColorPallet")->selectColor(), 0xFFFF4000u);
    EXPECT_EQ(w->findControl("color_show_control")->bkColor(), 0xFFFF4000u);
    EXPECT_EQ(w->windowRect().topLeft(), QPoint(40, 60));
    EXPECT_EQ(w->windowClassName(), "DpiColorWnd");
    // Joining the list lets a failure print the clipped texts themselves.
    EXPECT_EQ(h::clippedTexts(*w).join(", ").toStdString(), "");
    savePictures(*w, QStringLiteral("dpi_color_dialog"));
}

TEST_F(DpiColorWndTest, APointNearTheScreenEdgeKeepsThePickerOnTheScreen) {
    const QRect screen = ui::WindowBase::screenRect();
    // The point lies 20 px in from the bottom right corner, so a larger picker placed exactly
    // there would run off the screen and has to be shifted.
    auto w = open(0xFF000000, screen.bottomRight() - QPoint(20, 20));
    EXPECT_TRUE(screen.contains(w->windowRect())) << w->windowRect().x() << "," << w->windowRect().y();
}

TEST_F(DpiColorWndTest, NearTheBottomThePickerOpensAboveItsButtonNotOverIt) {
    const QRect screen = ui::WindowBase::screenRect();
    // A colour button 40 px above the screen's bottom: below it there is no room.
    const QRect button(screen.center().x(), screen.bottom() - 40, 24, 24);
    // The button's top is at screen bottom - 40 and it is 24 px high, so this point, one row below
    // it, is at screen bottom - 16: far too little room for the picker.
    auto w = open(0xFF000000, QPoint(button.left() - 200, button.bottom() + 1), button);
    const QRect r = w->windowRect();
    EXPECT_TRUE(screen.contains(r));
    EXPECT_FALSE(r.intersects(button)) << "the picker covers its button";
    // A picker moved sideways would also miss the button; this line demands that it lies above.
    EXPECT_LE(r.bottom(), button.top());
    // Where it fits, the page's point holds.
    const QRect high(200, 100, 24, 24);
    EXPECT_EQ(open(0xFF000000, QPoint(0, 125), high)->windowRect().topLeft(), QPoint(0, 125));
}

TEST_F(DpiColorWndTest, EntryFieldsClampToAByteAndChangeOnlyTheirComponent) {
    auto w = open(0xFF102030);
    // 300 is cut to 255 and written back into the field, while green 0x20 (32) and blue 0x30 (48)
    // stay as they were.
    ASSERT_TRUE(h::typeInto(*w, "r_edit", "300"));
    EXPECT_EQ(rgb(*w), QStringList({"255", "32", "48"}));
    EXPECT_EQ(w->colour, 0xFFFF2030u);
    EXPECT_EQ(w->find<ui::ColorPalette>("ColorPallet")->selectColor(), 0xFFFF2030u);
    EXPECT_EQ(w->findControl("color_show_control")->bkColor(), 0xFFFF2030u);

    ASSERT_TRUE(h::typeInto(*w, "b_edit", "7"));
    EXPECT_EQ(w->colour, 0xFFFF2007u);
    // The fields take digits only; a minus that comes in anyway (-5) still gives 0.
    ASSERT_TRUE(h::typeInto(*w, "g_edit", "-5"));
    EXPECT_EQ(text(*w, "g_edit"), "5");
    auto* green = w->find<ui::Edit>("g_edit");
    // Setting the text directly gets past the digits-only typing, and the hand-made notification
    // has the picker read the field, so its own lower clamp is what is tested here.
    green->setText("-5");
    ui::Notification typed{"textchanged", green, {}, 0, 0};
    w->Notify(typed);
    EXPECT_EQ(text(*w, "g_edit"), "0");
    EXPECT_EQ(w->colour, 0xFFFF0007u);
    // An emptied field reads as 0 and is left empty.
    ASSERT_TRUE(h::typeInto(*w, "r_edit", ""));
    EXPECT_EQ(text(*w, "r_edit"), "");
    EXPECT_EQ(w->colour, 0xFF000007u);
}

TEST_F(DpiColorWndTest, ASwatchShowsItsPresetAndOkReturnsIt) {
    // The step must be queued before pick() is called, since pick() does not return until the
    // dialog has closed.
    h::ModalScript script;
    QStringList shown;
    script.then([&](ui::WindowBase& dialog) {
        ASSERT_TRUE(h::click(dialog, "mouse_dpi_color_13"));
        // The fields are copied while the dialog still exists; only the returned colour is left
        // after pick(). The cast holds because the window running here is the one pick() opened.
        shown = rgb(static_cast<CDpiColorWnd&>(dialog));
        EXPECT_EQ(dialog.findControl("color_show_control")->bkColor(), 0xFF1EB40Au);
        EXPECT_EQ(h::clippedTexts(dialog).join(", ").toStdString(), "");
        h::click(dialog, "confirm_btn");
    });
    EXPECT_EQ(CDpiColorWnd::pick(nullptr, 0xFFFF4000, {10, 10}), std::optional<uint32_t>(0xFF1EB40A));
    // 0x1E, 0xB4 and 0x0A of the returned colour are 30, 180 and 10 in the fields.
    EXPECT_EQ(shown, QStringList({"30", "180", "10"}));
    EXPECT_EQ(script.unscripted(), 0);
}

TEST_F(DpiColorWndTest, EveryPresetIsItsSwatchsColour) {
    auto w = open(0xFF000000);
    // Swatch names count from 1 and the preset table from 0, so swatch 13 is checked against entry
    // 12.
    for (int n = 1; n <= 16; ++n) {
        ASSERT_TRUE(h::click(*w, QStringLiteral("mouse_dpi_color_%1").arg(n))) << n;
        EXPECT_EQ(w->colour, CDpiColorWnd::kPresetColours[size_t(n - 1)]) << n;
        // The layout draws each swatch in the colour it gives.
        EXPECT_EQ(w->findControl(QStringLiteral("mouse_dpi_color_%1").arg(n))->bkColor(), w->colour) << n;
    }
}

TEST_F(DpiColorWndTest, DraggingThePaletteShowsItsColourInTheFields) {
    auto w = open(0xFF000000);
    auto* palette = w->find<ui::ColorPalette>("ColorPallet");
    ASSERT_TRUE(h::dragPalette(*w, "ColorPallet", QPoint(2, 2), true)); // red, full saturation
    // The exact shade depends on where the point falls in the palette, so the test takes what the
    // palette reports and compares the other parts with it.
    const uint32_t picked = palette->selectColor();
    EXPECT_EQ(w->colour, picked);
    EXPECT_EQ(rgb(*w), QStringList({QString::number((picked >> 16) & 0xFF),
                                    QString::number((picked >> 8) & 0xFF), QString::number(picked & 0xFF)}));
    // The picker starts black, so a drag that did nothing would still pass the comparisons above
    // with zeros; a high red value shows that the colour really moved.
    EXPECT_GT((picked >> 16) & 0xFF, 200u);
    EXPECT_EQ(w->findControl("color_show_control")->bkColor(), picked);
}

TEST_F(DpiColorWndTest, CancelAndTheCloseButtonReturnNothing) {
    for (const char* button : {"cancel_btn", "close_btn"}) {
        h::ModalScript script;
        script.then([&](ui::WindowBase& dialog) {
            // A preset is chosen first so that there is a changed colour to discard when the
            // dialog is left.
            h::click(dialog, "mouse_dpi_color_5");
            h::click(dialog, button);
        });
        EXPECT_EQ(CDpiColorWnd::pick(nullptr, 0xFFFF4000, {10, 10}), std::nullopt) << button;
        // A run without a script also yields nullopt, as the end of this test shows, so the count
        // proves that the button was really pressed.
        EXPECT_EQ(script.ran(), 1);
    }
    // Closed by other means (code -1, as an unscripted run ends).
    h::ModalScript none;
    EXPECT_EQ(CDpiColorWnd::pick(nullptr, 0xFFFF4000, {10, 10}), std::nullopt);
    EXPECT_EQ(none.unscripted(), 1);
}

TEST_F(DpiColorWndTest, ReturnTakesTheColourAndEscapeReturnsNothing) {
    h::ModalScript pick;
    pick.then([](ui::WindowBase& dialog) {
        h::click(dialog, "mouse_dpi_color_5");
        h::pressKey(dialog, Qt::Key_Return);
    });
    const auto picked = CDpiColorWnd::pick(nullptr, 0xFFFF4000, {10, 10});
    ASSERT_TRUE(picked.has_value());
    // Differing from the start colour is enough to show that Return took the swatch's choice;
    // which preset belongs to which swatch is checked elsewhere.
    EXPECT_NE(*picked, 0xFFFF4000u);
    EXPECT_EQ(pick.unscripted(), 0);

    h::ModalScript leave;
    leave.then([](ui::WindowBase& dialog) {
        h::click(dialog, "mouse_dpi_color_5");
        h::pressKey(dialog, Qt::Key_Escape);
    });
    EXPECT_EQ(CDpiColorWnd::pick(nullptr, 0xFFFF4000, {10, 10}), std::nullopt);
    // An unscripted run would return nullopt as well, so this count ties the empty result to the
    // Escape step.
    EXPECT_EQ(leave.unscripted(), 0);
}

} // namespace
} // namespace velkaro::test
