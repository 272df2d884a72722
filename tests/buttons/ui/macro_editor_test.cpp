// SPDX-License-Identifier: GPL-3.0-or-later
// The macro editor edited by hand: macros, steps, mouse clicks, the step editor and the limits,
// checked against what macro.data holds afterwards.

#include "macro_editor_fixture.h"

#include "texts/utf16.h"
#include "ui/controls.h"
#include "ui/list_control.h"
#include "ui/resource_manager.h"

#include <cstring>
#include <filesystem>

namespace velkaro::buttons_ui_test {
namespace {

namespace h = velkaro::ui::testing;

// Clicks and types in the macro editor, then compares the records read back from the file, the
// rows on screen and the working copy. A typical test seeds the file, opens the editor, selects a
// macro and perhaps a step, acts, and calls stored() for the result. Records are compared byte for
// byte, so the events after the last step and the rest of the name have to match too. Tests that
// open the editor repeatedly close it in between.
bool sameRecord(const MacroRecord& a, const MacroRecord& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// On failure both arguments are evaluated a second time for the message, so an argument such as
// stored()[0] reads the file again.
#define EXPECT_RECORD(actual, expected)                                                                      \
    EXPECT_TRUE(sameRecord(actual, expected))                                                                \
        << "stored   " << describe(actual) << "\nexpected " << describe(expected)

TEST_F(MacroEditorTest, OpensWithTheListAndNothingSelected) {
    seed({macroOf(u"Jump", {{0x04, 1, 20}}), macroOf(u"Spin", {})});
    open();
    auto* list = editor().find<ui::List>("ms_2_macro_list");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->itemAt(0)->shownText(), "Jump");
    // Rows loaded on opening are 22 high, whereas a row added with the button is 30 high.
    EXPECT_EQ(list->itemAt(1)->fixedHeight(), 22);
    EXPECT_EQ(list->currentSelection(), -1);
    EXPECT_EQ(editor().currentPosition(), -1);
    EXPECT_EQ(stepRows(), 0);
    EXPECT_EQ(editor().delayMode(), DelayMode::Default) << "as the layout's selected delay button says";
    EXPECT_EQ(editor().windowClassName(), "MS_2_Macro");
}

TEST_F(MacroEditorTest, SelectingAMacroShowsItsStepsInRowsOfTheRowLayout) {
    // Holds two key steps and two mouse steps, so that both key images and both action images
    // appear.
    seed({macroOf(u"Jump", {{0x04, 1, 20}, {0x04, 2, 130}, {0xF5, 1, 10}, {0xF5, 2, 1}})});
    open();
    ASSERT_TRUE(selectMacro(0));
    EXPECT_EQ(editor().currentPosition(), 0);
    EXPECT_EQ(editText("ms_2_macro_name_edit"), "Jump");
    ASSERT_EQ(stepRows(), 4);
    auto* list = editor().find<ui::List>("ms_2_macro_action_list");
    EXPECT_EQ(list->itemAt(0)->fixedHeight(), 30);
    EXPECT_EQ(rowText(0, "key"), "A");
    EXPECT_EQ(rowText(0, "action"), ui::ResourceManager::instance().text("key_down_action"));
    EXPECT_EQ(rowText(1, "action"), ui::ResourceManager::instance().text("key_up_action"));
    EXPECT_EQ(rowText(1, "delay"), "130");
    EXPECT_EQ(rowText(2, "key"), ui::ResourceManager::instance().text("Forward_Button"));
    EXPECT_EQ(rowImage(0, "key"), "res='skins/keyboard_key_action.png' dest='5,6,35,24'");
    EXPECT_EQ(rowImage(2, "key"), "res='skins/mouse.png' dest='2,2,28,28'");
    EXPECT_EQ(rowImage(0, "action"), "res='skins/macro_key_down.png' dest='5,6,21,24'");
    EXPECT_EQ(rowImage(1, "action"), "res='skins/macro_key_up.png' dest='5,6,21,24'");
    // The last row is selected.
    EXPECT_EQ(list->currentSelection(), 3);
    // The working copy's selection has to follow the list's, as the step buttons act on the
    // selected step.
    EXPECT_EQ(editor().workingCopy().selected, 3);
}

TEST_F(MacroEditorTest, AddingAMacroStoresAnEmptyOneAndSelectsIt) {
    open();
    ASSERT_TRUE(click("ms_2_macro_add_btn"));
    auto* list = editor().find<ui::List>("ms_2_macro_list");
    ASSERT_EQ(list->count(), 1);
    // The name is the fixture's "Macro " followed by a number.
    EXPECT_EQ(list->itemAt(0)->shownText(), "Macro 1");
    EXPECT_EQ(list->itemAt(0)->fixedHeight(), 30);
    EXPECT_EQ(list->currentSelection(), 0);
    EXPECT_EQ(editor().currentPosition(), 0);
    EXPECT_EQ(editText("ms_2_macro_name_edit"), "Macro 1");
    // Nothing was seeded, so adding the macro is what put a record into the file.
    const auto file = stored();
    ASSERT_EQ(file.size(), 1u);
    EXPECT_RECORD(file[0], macroOf(u"Macro 1", {}));
}

TEST_F(MacroEditorTest, DeletingAsksFirstAndTheOnlyMacroLeavesNothing) {
    seed({macroOf(u"Only", {{0x04, 1, 20}, {0x04, 2, 1}})});
    open();
    ASSERT_TRUE(selectMacro(0));
    {
        // The inner scope ends this script before the next one is set up for the second click.
        h::ModalScript script;
        QString asked;
        // The answer has to be scripted before the click, because the click does not return until
        // the modal box is closed. The text is copied out here, while the box still exists.
        script.then([&](ui::WindowBase& box) {
            asked = box.findControl("warning")->text();
            h::click(box, "btn_cancel");
        });
        ASSERT_TRUE(click("ms_2_macro_delete_btn"));
        // text() returns the key, not the translated question.
        EXPECT_EQ(asked, "delete_macro_text");
        EXPECT_EQ(stored().size(), 1u) << "cancelled";
        EXPECT_EQ(editor().currentPosition(), 0);
    }
    h::ModalScript script;
    script.thenClick("btn_ok");
    ASSERT_TRUE(click("ms_2_macro_delete_btn"));
    EXPECT_EQ(script.ran(), 1);
    EXPECT_EQ(editor().find<ui::List>("ms_2_macro_list")->count(), 0);
    EXPECT_EQ(stepRows(), 0);
    EXPECT_EQ(editor().currentPosition(), -1);
    EXPECT_EQ(editor().workingCopy().selected, -1);
    EXPECT_TRUE(stored().empty());
    // stored() is empty for a missing file too; file_size would throw then, so this also shows
    // that the file remains.
    EXPECT_EQ(std::filesystem::file_size(macroPath()), 0u);
}

TEST_F(MacroEditorTest, DeletingTheLastOfSeveralSelectsTheOneBefore) {
    seed({macroOf(u"A", {{0x04, 1, 10}}), macroOf(u"B", {}), macroOf(u"C", {{0x06, 1, 10}})});
    open();
    ASSERT_TRUE(selectMacro(2));
    h::ModalScript script;
    script.thenClick("btn_ok");
    ASSERT_TRUE(click("ms_2_macro_delete_btn"));
    // Row 2 no longer exists after the deletion, so the selection moves to row 1.
    EXPECT_EQ(editor().find<ui::List>("ms_2_macro_list")->currentSelection(), 1);
    EXPECT_EQ(editor().currentPosition(), 1);
    EXPECT_EQ(editText("ms_2_macro_name_edit"), "B");
    const auto file = stored();
    ASSERT_EQ(file.size(), 2u);
    EXPECT_RECORD(file[1], macroOf(u"B", {}));
}

TEST_F(MacroEditorTest, RenameRules) {
    seed({macroOf(u"Jump", {}), macroOf(u"Spin", {})});
    open();
    ASSERT_TRUE(selectMacro(0));
    auto* list = editor().find<ui::List>("ms_2_macro_list");

    // Another macro's name in another case: the old name comes back, nothing is stored.
    ASSERT_TRUE(h::typeInto(editor(), "ms_2_macro_name_edit", "SPIN"));
    h::leaveFocus(editor());
    EXPECT_EQ(editText("ms_2_macro_name_edit"), "Jump");
    EXPECT_EQ(fieldText(stored()[0].name), u"Jump");

    // Its own name in another case does nothing.
    ASSERT_TRUE(h::typeInto(editor(), "ms_2_macro_name_edit", "JUMP"));
    h::leaveFocus(editor());
    EXPECT_EQ(fieldText(stored()[0].name), u"Jump");
    EXPECT_EQ(list->itemAt(0)->shownText(), "Jump");

    // An empty name would leave buttons nothing to find the macro by.
    ASSERT_TRUE(h::typeInto(editor(), "ms_2_macro_name_edit", ""));
    h::leaveFocus(editor());
    EXPECT_EQ(editText("ms_2_macro_name_edit"), "Jump");
    EXPECT_EQ(fieldText(stored()[0].name), u"Jump");

    // A new name is stored at once, and the edit keeps it within 23 code units.
    ASSERT_TRUE(h::typeInto(editor(), "ms_2_macro_name_edit", "A very long macro name for testing"));
    h::leaveFocus(editor());
    // The cut falls after the 23rd unit, which is a space, and that space is kept. With the
    // terminator this fills the 24 units of the name field.
    const std::u16string expected = u"A very long macro name ";
    ASSERT_EQ(expected.size(), 23u);
    EXPECT_EQ(fieldText(stored()[0].name), expected);
    EXPECT_EQ(list->itemAt(0)->shownText().toStdU16String(), expected);
    // The rename must leave the neighbouring record alone.
    EXPECT_EQ(fieldText(stored()[1].name), u"Spin");
}

TEST_F(MacroEditorTest, MovingStepsSwapsAllFourBytesAndShowsTheNewLastStepWithDelayOne) {
    const MacroRecord start = macroOf(u"M", {{0x04, 1, 40}, {0x05, 2, 300}, {0x06, 1, 70}});
    seed({start});
    open();
    ASSERT_TRUE(selectMacro(0));

    // Up from the first row and down from the last change nothing.
    ASSERT_TRUE(selectStep(0));
    ASSERT_TRUE(click("ms_2_macro_up_btn"));
    ASSERT_TRUE(selectStep(2));
    ASSERT_TRUE(click("ms_2_macro_down_btn"));
    EXPECT_RECORD(stored()[0], start);

    // The last-but-one step moved down becomes the last one.
    ASSERT_TRUE(selectStep(1));
    ASSERT_TRUE(click("ms_2_macro_down_btn"));
    // The selected step trades places with its successor: key, action and delay of 0x05 move to
    // the end together.
    EXPECT_RECORD(stored()[0], macroOf(u"M", {{0x04, 1, 40}, {0x06, 1, 70}, {0x05, 2, 300}}));
    EXPECT_EQ(rowText(1, "key"), "C");
    EXPECT_EQ(rowText(1, "delay"), "70");
    EXPECT_EQ(rowText(2, "key"), "B");
    EXPECT_EQ(rowText(2, "delay"), "1") << "until the list is rebuilt";
    EXPECT_EQ(editor().find<ui::List>("ms_2_macro_action_list")->currentSelection(), 2);
    EXPECT_EQ(editor().workingCopy().selected, 2);

    // Rebuilt, the row shows the stored delay.
    ASSERT_TRUE(click("ms_2_macro_cancel_btn"));
    EXPECT_EQ(rowText(2, "delay"), "300");

    ASSERT_TRUE(selectStep(2));
    ASSERT_TRUE(click("ms_2_macro_up_btn"));
    // Moving the step up undoes the move down, so the record equals the starting one byte for
    // byte.
    EXPECT_RECORD(stored()[0], start);
    EXPECT_EQ(editor().workingCopy().selected, 1);
}

TEST_F(MacroEditorTest, DeletingAndClearingSteps) {
    seed({macroOf(u"M", {{0x04, 1, 40}, {0x05, 2, 300}, {0x06, 1, 70}})});
    open();
    ASSERT_TRUE(selectMacro(0));
    ASSERT_TRUE(selectStep(1));
    ASSERT_TRUE(click("ms_2_macro_delete_action_btn"));
    // The comparison covers the unused events as well, so the slot freed at the end must be zeroed
    // and not keep a copy of the last step.
    EXPECT_RECORD(stored()[0], macroOf(u"M", {{0x04, 1, 40}, {0x06, 1, 70}}));
    EXPECT_EQ(stepRows(), 2);
    EXPECT_EQ(editor().workingCopy().selected, 1) << "the row that took its place";

    // Deleting the last row selects the one before it.
    ASSERT_TRUE(click("ms_2_macro_delete_action_btn"));
    EXPECT_EQ(editor().workingCopy().selected, 0);
    EXPECT_RECORD(stored()[0], macroOf(u"M", {{0x04, 1, 40}}));

    ASSERT_TRUE(click("ms_2_macro_clear_action_btn"));
    // Clearing keeps the macro and its name; only the steps go.
    EXPECT_RECORD(stored()[0], macroOf(u"M", {}));
    EXPECT_EQ(stepRows(), 0);
    EXPECT_EQ(editor().workingCopy().selected, -1);
    // Nothing selected: deleting does nothing.
    ASSERT_TRUE(click("ms_2_macro_delete_action_btn"));
    EXPECT_RECORD(stored()[0], macroOf(u"M", {}));
}

TEST_F(MacroEditorTest, MouseClicksGoInAfterTheSelectedStep) {
    seed({macroOf(u"M", {{0x04, 1, 40}, {0x04, 2, 50}})});
    open();
    ASSERT_TRUE(selectMacro(0));
    ASSERT_TRUE(click("ms_2_macro_insert_mouse_btn"));
    EXPECT_TRUE(editor().findControl("ms_2_macro_mouse_event_tab")->isVisible());
    EXPECT_FALSE(editor().findControl("ms_2_macro_name_tab")->isVisible());

    // Buttons 4 and 5 are forward (0xF5) and back (0xF4); outside the fixed-delay mode the delay
    // is 10.
    ASSERT_TRUE(click("ms_2_record_delay_btn"));
    // After loading, the last row is selected, so step 0 has to be chosen for the clicks to go in
    // between the two steps.
    ASSERT_TRUE(selectStep(0));
    ASSERT_TRUE(click("ms_2_macro_key4_btn"));
    // With step 0 selected the insertion point is 1. The press and release take places 1 and 2,
    // and the old release moves from 1 to 3.
    EXPECT_RECORD(stored()[0], macroOf(u"M", {{0x04, 1, 40}, {0xF5, 1, 10}, {0xF5, 2, 10}, {0x04, 2, 50}}));
    EXPECT_FALSE(editor().workingCopy().inserting) << "a finished insertion clears the flag";
    EXPECT_EQ(editor().workingCopy().selected, 2) << "the row before the insertion point";

    // In the fixed-delay mode the delay is the default delay.
    ASSERT_TRUE(click("ms_2_default_delay_btn"));
    setEditText("ms_2_default_delay_edit", "75");
    // Step 3 is the last one, so this time the pair is appended.
    ASSERT_TRUE(selectStep(3));
    ASSERT_TRUE(click("ms_2_macro_key5_btn"));
    EXPECT_RECORD(
        stored()[0],
        macroOf(u"M",
                {{0x04, 1, 40}, {0xF5, 1, 10}, {0xF5, 2, 10}, {0x04, 2, 50}, {0xF4, 1, 75}, {0xF4, 2, 75}}));
    EXPECT_EQ(rowText(4, "key"), ui::ResourceManager::instance().text("Backward_Button"));

    // The button toggles: a second click brings the name row back in place of the mouse buttons.
    ASSERT_TRUE(click("ms_2_macro_insert_mouse_btn"));
    EXPECT_TRUE(editor().findControl("ms_2_macro_name_tab")->isVisible());
}

TEST_F(MacroEditorTest, MouseClicksNeedRoomForBothSteps) {
    // A macro holds at most 46 steps and a click needs two. With 46 there is no room at all; with
    // 45 a single step would fit, but 47 would be too many.
    for (int n : {46, 45}) {
        SCOPED_TRACE(n);
        seed({macroWithSteps(u"Full", n, 10)});
        open();
        ASSERT_TRUE(selectMacro(0));
        ASSERT_TRUE(click("ms_2_macro_insert_mouse_btn"));
        ASSERT_TRUE(selectStep(10));
        ASSERT_TRUE(click("ms_2_macro_key1_btn"));
        EXPECT_RECORD(stored()[0], macroWithSteps(u"Full", n, 10));
        EXPECT_EQ(editor().workingCopy().count, n);
        if (n == 46) {
            // A full macro is refused before an insertion begins, so no flag is left behind.
            EXPECT_FALSE(editor().workingCopy().inserting);
        } else {
            // Refused after taking the insertion point: a rebuild shows the row before it.
            EXPECT_TRUE(editor().workingCopy().inserting);
            // The insertion point is the selected row 10 plus 1.
            EXPECT_EQ(editor().workingCopy().insertPosition, 11);
            ASSERT_TRUE(click("ms_2_macro_cancel_btn"));
            EXPECT_EQ(editor().find<ui::List>("ms_2_macro_action_list")->currentSelection(), 10);
        }
        // The next round seeds the file and opens the editor again, so this editor has to be
        // finished first.
        editor().close(1);
        h::processEvents();
    }
}

TEST_F(MacroEditorTest, TheUnitLimitUndoesAChangeThatMakesTheMacroTooLong) {
    // 46 steps below 128 ms are 46 units: a full macro is accepted.
    seed({macroWithSteps(u"Short", 44, 127)});
    open();
    ASSERT_TRUE(selectMacro(0));
    ASSERT_TRUE(click("ms_2_macro_insert_mouse_btn"));
    ASSERT_TRUE(click("ms_2_macro_key1_btn"));
    EXPECT_EQ(stored()[0].eventCount, 46);
    // A step below 128 ms counts as one unit: the 44 seeded steps and the two from the click make
    // 46.
    EXPECT_EQ(editor().macroUnitCount(), 46);
    editor().close(1);
    h::processEvents();

    // 23 steps of 128 ms or more are 46 units; two more such steps would be 50.
    MacroRecord long23 = macroWithSteps(u"Long", 23, 200);
    seed({long23});
    open();
    ASSERT_TRUE(selectMacro(0));
    ASSERT_TRUE(click("ms_2_macro_insert_mouse_btn"));
    // The editor opens in the fixed-delay mode, so both inserted steps get this delay and count
    // two units each.
    setEditText("ms_2_default_delay_edit", "128");
    ASSERT_TRUE(click("ms_2_macro_key2_btn"));
    EXPECT_RECORD(stored()[0], long23);
    EXPECT_EQ(editor().workingCopy().count, 23) << "the stored macro was reloaded";
    EXPECT_EQ(stepRows(), 23);
    editor().close(1);
    h::processEvents();

    // One step at 127 ms among 23 at 200 ms: 47 units. Raising it to 128 would make 48.
    MacroRecord edge = macroWithSteps(u"Edge", 24, 200);
    // The seeded record also serves as the expected one, so it is changed together with what the
    // test does.
    edge.events[5].delay = 127;
    seed({edge});
    open();
    ASSERT_TRUE(selectMacro(0));
    EXPECT_EQ(editor().macroUnitCount(), 47);
    ASSERT_TRUE(selectStep(5));
    ASSERT_TRUE(click("ms_2_macro_action_edit_check"));
    setEditText("ms_2_macro_delay_edit", "128");
    // 48 units are over the limit, so the edited delay is taken back in the file and in the row.
    EXPECT_RECORD(stored()[0], edge);
    EXPECT_EQ(rowText(5, "delay"), "127");
    ASSERT_TRUE(selectStep(5));
    // 20 ms still counts as one unit, so the total stays at 47, and that is accepted.
    setEditText("ms_2_macro_delay_edit", "20");
    edge.events[5].delay = 20;
    EXPECT_RECORD(stored()[0], edge);
}

TEST_F(MacroEditorTest, DelaysTypedIntoTheStepEditorAreKeptWithinTheirBounds) {
    struct Case {
        const char* typed;
        uint16_t stored;
    };
    // Bounds are 10 and 25000, both inclusive. Text that is no number ends at the lower one.
    const Case cases[] = {{"5", 10},  {"30000", 25000}, {"abc", 10},
                          {"10", 10}, {"25000", 25000}, {"480", 480}};
    // The third step keeps step 1 from being the last, whose delay cannot be edited.
    seed({macroOf(u"M", {{0x04, 1, 40}, {0xF1, 1, 40}, {0xF1, 2, 40}})});
    open();
    ASSERT_TRUE(selectMacro(0));
    ASSERT_TRUE(selectStep(0));
    ASSERT_TRUE(click("ms_2_macro_action_edit_check"));
    ASSERT_TRUE(editor().stepEditorOn());
    auto* tab = editor().find<ui::TabLayout>("ms_2_macro_action_edit_tab");
    EXPECT_EQ(tab->currentSel(), CMS_2_Macro::kPageKey);
    EXPECT_EQ(editText("ms_2_macro_action_edit"), "A");
    EXPECT_EQ(editText("ms_2_macro_delay_edit"), "40");
    for (const Case& c : cases) {
        // Each round selects the step anew, so the edit starts from the delay stored in the round
        // before.
        ASSERT_TRUE(selectStep(0));
        setEditText("ms_2_macro_delay_edit", c.typed);
        EXPECT_EQ(stored()[0].events[0].delay, c.stored) << c.typed;
        EXPECT_EQ(rowText(0, "delay"), QString::number(c.stored)) << c.typed;
    }
    // A mouse step: page 2, the combo on its button, the same bounds, and its edit rewritten.
    ASSERT_TRUE(selectStep(1));
    EXPECT_EQ(tab->currentSel(), CMS_2_Macro::kPageMouse);
    EXPECT_EQ(editor().find<ui::Combo>("ms_2_macro_mouse_action_combo")->currentSelection(), 0);
    EXPECT_EQ(editText("ms_2_macro_mouseaction_delay_edit"), "40");
    for (const Case& c : cases) {
        ASSERT_TRUE(selectStep(1));
        setEditText("ms_2_macro_mouseaction_delay_edit", c.typed);
        EXPECT_EQ(stored()[0].events[1].delay, c.stored) << c.typed;
        EXPECT_EQ(editText("ms_2_macro_mouseaction_delay_edit"), QString::number(c.stored)) << c.typed;
    }
}

TEST_F(MacroEditorTest, TheLastStepsDelayCannotBeEdited) {
    seed({macroOf(u"M", {{0x04, 1, 40}, {0x04, 2, 333}})});
    open();
    ASSERT_TRUE(selectMacro(0));
    ASSERT_TRUE(click("ms_2_macro_action_edit_check"));
    ASSERT_TRUE(selectStep(1));
    auto* delay = editor().find<ui::Edit>("ms_2_macro_delay_edit");
    // The edit shows 10 although 333 is stored; the row and the file keep the real value.
    EXPECT_EQ(delay->text(), "10");
    EXPECT_FALSE(delay->isEnabled());
    // Even a value that reaches it somehow is not stored.
    delay->setText("500");
    // The disabled edit cannot lose the focus in the usual way, so the notification is built by
    // hand and given straight to the editor.
    ui::Notification lost{"killfocus", delay, {}, 0, 0};
    editor().Notify(lost);
    EXPECT_EQ(stored()[0].events[1].delay, 333);
    EXPECT_EQ(rowText(1, "delay"), "333");
    // Choosing a step that is not the last has to enable the same edit again.
    ASSERT_TRUE(selectStep(0));
    EXPECT_TRUE(delay->isEnabled());
    EXPECT_EQ(delay->text(), "40");
}

TEST_F(MacroEditorTest, TheStepEditorNeedsASelectedStepAndSaveOrCancelEndIt) {
    seed({macroOf(u"Empty", {}), macroOf(u"M", {{0x04, 1, 40}, {0x05, 1, 40}})});
    open();
    ASSERT_TRUE(selectMacro(0));
    auto* check = editor().find<ui::CheckBox>("ms_2_macro_action_edit_check");
    ASSERT_TRUE(click("ms_2_macro_action_edit_check"));
    // The click ticks the box, and the editor unticks it because the macro has no step.
    EXPECT_FALSE(check->isChecked()) << "no step to edit";
    EXPECT_FALSE(editor().stepEditorOn());

    ASSERT_TRUE(selectMacro(1));
    ASSERT_TRUE(click("ms_2_macro_action_edit_check"));
    auto* tab = editor().find<ui::TabLayout>("ms_2_macro_action_edit_tab");
    EXPECT_EQ(tab->currentSel(), CMS_2_Macro::kPageKey);
    ASSERT_TRUE(click("ms_2_macro_save_btn"));
    EXPECT_EQ(tab->currentSel(), CMS_2_Macro::kPageNone);
    EXPECT_FALSE(editor().stepEditorOn());
    EXPECT_TRUE(check->isChecked()) << "the box keeps its state";
    // Choosing a step must not bring the page back once saving has ended step editing, even though
    // the box is still ticked.
    ASSERT_TRUE(selectStep(0));
    EXPECT_EQ(tab->currentSel(), CMS_2_Macro::kPageNone);
    // Unticking switches it off.
    ASSERT_TRUE(click("ms_2_macro_action_edit_check"));
    EXPECT_EQ(tab->currentSel(), CMS_2_Macro::kPageNone);
}

TEST_F(MacroEditorTest, TheComboChangesOnlyTheSelectedMouseStep) {
    seed({macroOf(u"M", {{0xF1, 1, 40}, {0xF1, 2, 40}, {0x04, 1, 1}})});
    open();
    ASSERT_TRUE(selectMacro(0));
    ASSERT_TRUE(click("ms_2_macro_action_edit_check"));
    struct Case {
        int item;
        uint8_t code;
        const char* name;
    };
    // Items 3 and 4 stand for 0xF5 and 0xF4, in falling order. The combo starts at item 0 for
    // 0xF1, so that item comes last and each pick is a real change.
    const Case cases[] = {{3, 0xF5, "Forward_Button"},
                          {4, 0xF4, "Backward_Button"},
                          {1, 0xF2, "R_Button"},
                          {2, 0xF3, "M_Button"},
                          {0, 0xF1, "L_Button"}};
    for (const Case& c : cases) {
        ASSERT_TRUE(selectStep(0));
        ASSERT_TRUE(h::selectComboItem(editor(), "ms_2_macro_mouse_action_combo", c.item));
        h::processEvents();
        EXPECT_EQ(stored()[0].events[0].key, c.code) << c.item;
        EXPECT_EQ(stored()[0].events[1].key, 0xF1) << "its partner stays";
        EXPECT_EQ(rowText(0, "key"), ui::ResourceManager::instance().text(c.name)) << c.item;
    }
    // Selecting the step again puts the combo on its button.
    ASSERT_TRUE(h::selectComboItem(editor(), "ms_2_macro_mouse_action_combo", 4));
    h::processEvents();
    // Going by way of the other step moves the combo off item 4; otherwise it would still stand
    // where the pick left it.
    ASSERT_TRUE(selectStep(1));
    ASSERT_TRUE(selectStep(0));
    EXPECT_EQ(editor().find<ui::Combo>("ms_2_macro_mouse_action_combo")->currentSelection(), 4);
}

TEST_F(MacroEditorTest, WithoutTheHookLibraryHandEditingWorksAndRecordingRecordsNothing) {
    seed({macroOf(u"M", {})});
    // The empty table gives the editor no hook functions to call.
    open(/*withHookLibrary=*/false);
    ASSERT_TRUE(selectMacro(0));
    ASSERT_TRUE(click("ms_2_macro_insert_mouse_btn"));
    ASSERT_TRUE(click("ms_2_macro_key3_btn"));
    // No default delay was typed, and the steps get 10.
    EXPECT_RECORD(stored()[0], macroOf(u"M", {{0xF3, 1, 10}, {0xF3, 2, 10}}));

    auto* record = editor().find<ui::CheckBox>("ms_2_macro_record_btn");
    ASSERT_TRUE(selectStep(1));
    startRecording();
    // text() is the label's key and shownText() its translation, so both sides of the change are
    // checked.
    EXPECT_EQ(record->text(), "stop_recording_text");
    EXPECT_EQ(record->shownText(), ui::ResourceManager::instance().text("stop_recording_text"));
    // Time passes without an event, and must neither add a step nor alter a stored delay.
    advance(500);
    stopRecording();
    EXPECT_EQ(record->text(), "start_recording_text");
    EXPECT_FALSE(record->isChecked());
    EXPECT_RECORD(stored()[0], macroOf(u"M", {{0xF3, 1, 10}, {0xF3, 2, 10}}));
    EXPECT_EQ(stepRows(), 2);
}

TEST_F(MacroEditorTest, TheDefaultDelayIsAtLeastOne) {
    open();
    for (const auto& [typed, shown] : std::vector<std::pair<QString, QString>>{
             {"0", "1"}, {"", "1"}, {"90000", "25000"}, {"250", "250"}}) {
        setEditText("ms_2_default_delay_edit", typed);
        EXPECT_EQ(editText("ms_2_default_delay_edit"), shown) << typed.toStdString();
    }
}

TEST_F(MacroEditorTest, ThePageRunsItModallyUntilItCloses) {
    seed({macroOf(u"M", {})});
    // The store is built by hand because run creates its own editor; open would leave a second one
    // on the same file.
    store_ = std::make_unique<MacroStore>(folder_.dataFolder(), texts_);
    store_->loadMacros();
    table_ = hook_.table();
    h::ModalScript script;
    // Filled in while the window exists and compared after run has returned.
    QString className;
    // The scripted steps are used in turn, one for each modal window: the first run adds a macro
    // and exits by its button, the second is closed by a message.
    script.then([&](ui::WindowBase& w) {
        className = w.windowClassName();
        h::click(w, "ms_2_macro_add_btn");
        h::click(w, "btn_exit");
    });
    // Closed by the window manager, it ends as its exit button ends it.
    script.then([](ui::WindowBase& w) { w.sendMessage(ui::WM_CLOSE); });
    EXPECT_EQ(CMS_2_Macro::run(nullptr, *store_, table_, *layout_, timers_.clock()), 1);
    EXPECT_EQ(className, "MS_2_Macro");
    // The seeded macro and the one added in the first run; the caller's store sees the change
    // directly.
    EXPECT_EQ(store_->count(), 2u);
    EXPECT_EQ(CMS_2_Macro::run(nullptr, *store_, table_, *layout_, timers_.clock()), 1);
    // No modal window came up beyond the two that were scripted.
    EXPECT_EQ(script.unscripted(), 0);
}

} // namespace
} // namespace velkaro::buttons_ui_test
