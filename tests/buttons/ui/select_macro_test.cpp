// SPDX-License-Identifier: GPL-3.0-or-later
// The macro selection dialog on its real layout: what it opens with, the loop-count field and its
// 1 to 255 rule, the repeat options and the loop row, and the ways it closes.

#include "buttons/ui/cms_2_select_macro.h"
#include "common/dialog_fixture.h"
#include "texts/utf16.h"
#include "ui/controls.h"
#include "ui/digit_filter.h"
#include "ui/list_control.h"
#include "ui/window_constants.h"

namespace velkaro::test {
namespace {

// Positions are what the tests name macros by, so order and number matter: 2 is "Spray control", 3
// is the last valid position and 4 the first one past the end. Everything but the name stays zero.
std::vector<MacroRecord> someMacros() {
    std::vector<MacroRecord> macros;
    for (const char16_t* name : {u"Burst", u"Reload", u"Spray control", u"Crouch jump"}) {
        MacroRecord m{};
        EXPECT_TRUE(copyToField(m.name, name));
        macros.push_back(m);
    }
    return macros;
}

class SelectMacroTest : public ProjectResourcesTest {
  protected:
    // Builds the dialog without a modal loop, so a test can look at it and drive it while it is
    // open. The three values go in before create(), because the tests check what the dialog makes
    // of them on opening, such as a stale position turned into -1.
    std::unique_ptr<CMS_2_SelectMacro> open(int macro, int repeatMode, int loopCount) {
        auto w = std::make_unique<CMS_2_SelectMacro>(macros_);
        w->selectedMacro = macro;
        w->repeatMode = repeatMode;
        w->loopCount = loopCount;
        EXPECT_TRUE(
            w->create(nullptr, {}, ui::WS_POPUP | ui::WS_VISIBLE, ui::WS_EX_TOOLWINDOW, 0, 0, 800, 800))
            << w->lastError().toStdString();
        h::processEvents();
        return w;
    }
    static int selectedRow(ui::WindowBase& w) { return w.find<ui::List>("list_macro")->currentSelection(); }
    // Options count from 1 and repeatMode from 0: repeat_2 is selected for mode 1.
    static bool optionSelected(ui::WindowBase& w, int n) {
        return w.find<ui::Option>(QStringLiteral("repeat_%1").arg(n))->isSelected();
    }
    static bool loopRowShown(ui::WindowBase& w) { return w.findControl("hor_loop_time")->isVisible(); }
    static QString loopText(ui::WindowBase& w) { return w.find<ui::Edit>("edit_loop_time")->text(); }

    // A member, so the list outlives the dialogs that a test body holds from open().
    std::vector<MacroRecord> macros_ = someMacros();
};

TEST_F(SelectMacroTest, OpenedForAButtonWithoutAMacro) {
    auto w = open(-1, 0, 1);
    EXPECT_EQ(w->windowClassName(), "MS_2_SelectMacro");
    auto* list = w->find<ui::List>("list_macro");
    ASSERT_EQ(list->count(), 4);
    EXPECT_EQ(list->itemAt(2)->text(), "Spray control");
    EXPECT_EQ(list->itemAt(0)->pos().height(), 22);
    EXPECT_EQ(selectedRow(*w), -1);
    EXPECT_TRUE(optionSelected(*w, 1));
    EXPECT_TRUE(loopRowShown(*w));
    EXPECT_EQ(loopText(*w), "1");
}

TEST_F(SelectMacroTest, OpenedForAButtonPlayingTheThirdMacroWhileHeld) {
    auto w = open(2, 1, 7);
    EXPECT_EQ(selectedRow(*w), 2);
    EXPECT_FALSE(optionSelected(*w, 1));
    EXPECT_TRUE(optionSelected(*w, 2));
    // Only mode 0 shows the loop row, yet the hidden field is still filled with the count given.
    EXPECT_FALSE(loopRowShown(*w));
    EXPECT_EQ(loopText(*w), "7");
    // Joined into one string so that a failure prints the texts that do not fit.
    EXPECT_EQ(h::clippedTexts(*w).join(", ").toStdString(), "");
    savePictures(*w, QStringLiteral("select_macro_dialog"));
}

TEST_F(SelectMacroTest, APositionThatNoLongerNamesAMacroPreselectsNothing) {
    // With four macros, 4 is just past the end, 40 far past it, and -7 is negative without being
    // the -1 that stands for no macro. The member itself must become -1, not only the list's
    // selection.
    for (int stale : {4, 40, -7}) {
        auto w = open(stale, 0, 3);
        EXPECT_EQ(selectedRow(*w), -1) << stale;
        EXPECT_EQ(w->selectedMacro, -1) << stale;
    }
    // Values a damaged file may hold open as ones the dialog can show.
    auto w = open(0, 9, 1000);
    // Mode 9 falls back to 0, the first option, while a count of 1000 is cut to the nearest limit,
    // 255.
    EXPECT_TRUE(optionSelected(*w, 1));
    EXPECT_EQ(w->repeatMode, 0);
    EXPECT_EQ(loopText(*w), "255");
}

TEST_F(SelectMacroTest, TheLoopFieldKeepsDigitsAndLeavesWithinOneTo255) {
    struct Case {
        const char* typed;
        const char* whileTyping; // after the filter
        const char* afterLeaving;
        int loopCount;
    };
    // The range is applied on leaving, not while typing: "300" stays until then and becomes 255,
    // while "0" and a field left empty become 1. Leading zeros are within the rule, so "007" keeps
    // its text and counts as 7.
    for (const Case c :
         {Case{"1a2b", "12", "12", 12}, Case{"xyz", "", "1", 1}, Case{"300", "300", "255", 255},
          Case{"0", "0", "1", 1}, Case{"255", "255", "255", 255}, Case{"007", "007", "007", 7}}) {
        SCOPED_TRACE(c.typed);
        // No case ends in 5, so a count still at 5 during typing shows that nothing was taken
        // early.
        auto w = open(-1, 0, 5);
        ASSERT_TRUE(h::typeInto(*w, "edit_loop_time", c.typed));
        EXPECT_EQ(loopText(*w), c.whileTyping);
        EXPECT_EQ(w->find<ui::Edit>("edit_loop_time")->caretPos(), loopText(*w).size());
        EXPECT_EQ(w->loopCount, 5); // taken when the field is left
        h::leaveFocus(*w);
        EXPECT_EQ(loopText(*w), c.afterLeaving);
        EXPECT_EQ(w->loopCount, c.loopCount);
    }
}

TEST_F(SelectMacroTest, TheDigitFilterDropsRunsOfOtherCharactersAnywhere) {
    auto w = open(-1, 0, 1);
    auto* edit = w->find<ui::Edit>("edit_loop_time");
    edit->setText("-+8"); // as a paste would leave it
    // The caret starts at 0, so finding it at 1 below shows that the filter itself moved it behind
    // the 8.
    edit->setSel(0, 0);
    EXPECT_TRUE(ui::filterDigits(*edit));
    EXPECT_EQ(edit->text(), "8");
    EXPECT_EQ(edit->caretPos(), 1);
    // The result tells whether the text was changed.
    EXPECT_FALSE(ui::filterDigits(*edit)); // nothing left to remove
}

TEST_F(SelectMacroTest, TheSecondOptionHidesTheLoopRowAndTheFirstBringsItBackWithItsValue) {
    auto w = open(-1, 0, 1);
    ASSERT_TRUE(h::typeInto(*w, "edit_loop_time", "42"));
    // Leaving the field stores 42 in loopCount before the options hide and show the row.
    h::leaveFocus(*w);
    ASSERT_TRUE(h::click(*w, "repeat_2"));
    EXPECT_EQ(w->repeatMode, 1);
    EXPECT_FALSE(loopRowShown(*w));
    ASSERT_TRUE(h::click(*w, "repeat_3"));
    EXPECT_EQ(w->repeatMode, 2);
    EXPECT_FALSE(loopRowShown(*w));
    ASSERT_TRUE(h::click(*w, "repeat_1"));
    EXPECT_EQ(w->repeatMode, 0);
    EXPECT_TRUE(loopRowShown(*w));
    EXPECT_EQ(loopText(*w), "42");
    EXPECT_EQ(w->loopCount, 42);
}

TEST_F(SelectMacroTest, OkReturnsTheRowChosenTheOptionAndTheCount) {
    // choose() returns only once the dialog has closed, so the steps are queued before the call.
    h::ModalScript script;
    script.then([](ui::WindowBase& dialog) {
        ASSERT_TRUE(h::selectListItem(dialog, "list_macro", 3));
        ASSERT_TRUE(h::typeInto(dialog, "edit_loop_time", "9"));
        // OK straight from the field: the count typed is taken.
        h::click(dialog, "btn_ok");
    });
    const auto choice = CMS_2_SelectMacro::choose(nullptr, macros_, 1, 0, 2);
    ASSERT_TRUE(choice.has_value());
    EXPECT_EQ(choice->macro, 3);
    EXPECT_EQ(choice->repeatMode, 0);
    EXPECT_EQ(choice->loopCount, 9);

    // OK without a row: the position given comes back.
    h::ModalScript untouched;
    untouched.thenClick("btn_ok");
    // A result holding macro -1 differs from the empty one that cancelling gives.
    const auto same = CMS_2_SelectMacro::choose(nullptr, macros_, -1, 2, 1);
    ASSERT_TRUE(same.has_value());
    EXPECT_EQ(same->macro, -1);
    EXPECT_EQ(same->repeatMode, 2);
}

TEST_F(SelectMacroTest, ExitAndCancelReturnNothing) {
    for (const char* button : {"btn_exit", "btn_cancel"}) {
        h::ModalScript script;
        // The row and the option are changed first, so the empty result shows that edits are
        // dropped too.
        script.then([&](ui::WindowBase& dialog) {
            h::selectListItem(dialog, "list_macro", 0);
            h::click(dialog, "repeat_3");
            h::click(dialog, button);
        });
        EXPECT_EQ(CMS_2_SelectMacro::choose(nullptr, macros_, 2, 1, 7), std::nullopt) << button;
        // Proves the steps ran, as an empty result alone would not.
        EXPECT_EQ(script.ran(), 1);
    }
}

TEST_F(SelectMacroTest, ReturnChoosesEscapeCancelsDownPicksARow) {
    h::ModalScript chosen;
    chosen.then([](ui::WindowBase& dialog) {
        ASSERT_TRUE(h::focus(dialog, "list_macro"));
        h::pressKey(dialog, Qt::Key_Down); // from no selection: the first row
        // The second press moves from row 0 to row 1, the position expected below.
        h::pressKey(dialog, Qt::Key_Down);
        h::pressKey(dialog, Qt::Key_Return);
    });
    const auto choice = CMS_2_SelectMacro::choose(nullptr, macros_, -1, 0, 1);
    ASSERT_TRUE(choice.has_value());
    EXPECT_EQ(choice->macro, 1);
    EXPECT_EQ(chosen.unscripted(), 0);

    h::ModalScript left;
    left.then([](ui::WindowBase& dialog) { h::pressKey(dialog, Qt::Key_Escape); });
    // Opened with a valid macro, so the empty result comes from Escape and not from a missing
    // selection.
    EXPECT_EQ(CMS_2_SelectMacro::choose(nullptr, macros_, 2, 1, 7), std::nullopt);
    EXPECT_EQ(left.unscripted(), 0);
}

} // namespace
} // namespace velkaro::test
