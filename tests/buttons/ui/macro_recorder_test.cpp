// SPDX-License-Identifier: GPL-3.0-or-later
// Recording through the input-hook library: the calls the editor makes, how each posted 1034
// becomes a step with its delay, the limits, key capture, and the keyboard kept away from the
// editor's own controls while the hook reports it. Checked against macro.data byte for byte.

#include "macro_editor_fixture.h"

#include "texts/utf16.h"
#include "ui/controls.h"
#include "ui/list_control.h"
#include "ui/resource_manager.h"

#include <QApplication>
#include <QTest>

#include <cstring>

namespace velkaro::buttons_ui_test {
namespace {

namespace h = velkaro::ui::testing;

constexpr uint32_t kVkA = 0x41, kVkB = 0x42, kVkC = 0x43, kVkX = 0x58;

bool sameRecord(const MacroRecord& a, const MacroRecord& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

#define EXPECT_RECORD(actual, expected)                                                                      \
    EXPECT_TRUE(sameRecord(actual, expected))                                                                \
        << "stored   " << describe(actual) << "\nexpected " << describe(expected)

using Calls = std::vector<std::string>;

class RecorderTest : public MacroEditorTest {};

TEST_F(RecorderTest, RecordedDelaysGoToTheStepBeforeEachEvent) {
    openEmpty("ms_2_record_delay_btn");
    const size_t before = hook_.calls.size();
    startRecording();
    // The pointer is not on a control that ends the recording: the mouse buttons are recorded at once.
    EXPECT_EQ(hookCallsSince(before),
              (Calls{"installhook", "enablehook(1)", "mousewheelenable(0)", "enablemousehook(1)"}));
    EXPECT_EQ(hook_.target, editor().postTarget()) << "1034 comes to the editor's own record";
    auto* record = editor().find<ui::CheckBox>("ms_2_macro_record_btn");
    EXPECT_EQ(record->text(), "stop_recording_text");
    EXPECT_TRUE(record->isChecked());

    advance(40); // the time before the first event is not kept
    hook_.press(kVkA);
    advance(120);
    hook_.release(kVkA);
    advance(300);
    hook_.press(kVkB);
    EXPECT_EQ(stepRows(), 3);
    EXPECT_EQ(rowText(2, "delay"), "1");

    const size_t beforeStop = hook_.calls.size();
    stopRecording();
    EXPECT_EQ(hookCallsSince(beforeStop), (Calls{"removehook", "removemousehook", "enablemousehook(0)",
                                                 "enablehook(0)", "mousewheelenable(0)"}));
    EXPECT_EQ(record->text(), "start_recording_text");
    EXPECT_FALSE(record->isChecked());
    EXPECT_RECORD(stored()[0], macroOf(u"Rec", {{0x04, 1, 120}, {0x04, 2, 300}, {0x05, 1, 1}}));
}

TEST_F(RecorderTest, TheDelayModes) {
    struct Case {
        const char* button;
        int pauseMs;
        uint16_t expected;
    };
    const Case cases[] = {
        {"ms_2_default_delay_btn", 400, 50},     // every step but the last gets the default delay
        {"ms_2_no_delay_btn", 400, 1},           // every step gets 1
        {"ms_2_record_delay_btn", 70000, 25000}, // a pause of 70 s is kept as 25 s
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        processRecorderMemory() = RecorderMemory{};
        openEmpty(c.button);
        setEditText("ms_2_default_delay_edit", "50");
        startRecording();
        for (uint32_t vk : {kVkA, kVkB}) {
            hook_.press(vk);
            advance(c.pauseMs);
            hook_.release(vk);
            advance(c.pauseMs);
        }
        stopRecording();
        const uint16_t d = c.expected;
        EXPECT_RECORD(stored()[0], macroOf(u"Rec", {{0x04, 1, d}, {0x04, 2, d}, {0x05, 1, d}, {0x05, 2, 1}}));
        editor().close(1);
        h::processEvents();
    }
}

TEST_F(RecorderTest, AHeldKeyIsOnePress) {
    openEmpty("ms_2_no_delay_btn");
    startRecording();
    for (int i = 0; i < 5; ++i) {
        hook_.press(kVkA); // the library repeats the press while the key is held
        advance(30);
    }
    hook_.release(kVkA);
    stopRecording();
    EXPECT_RECORD(stored()[0], macroOf(u"Rec", {{0x04, 1, 1}, {0x04, 2, 1}}));
}

TEST_F(RecorderTest, WithAStepSelectedTheNewStepsGoInAfterIt) {
    const MacroRecord start =
        macroOf(u"Ins", {{0x04, 1, 11}, {0x05, 1, 12}, {0x06, 1, 13}, {0x07, 1, 14}, {0x08, 1, 15}});
    seed({start});
    open();
    ASSERT_TRUE(selectMacro(0));
    ASSERT_TRUE(click("ms_2_record_delay_btn"));
    ASSERT_TRUE(selectStep(2));
    startRecording();
    advance(500);
    hook_.press(kVkX);
    advance(100);
    hook_.release(kVkX);
    stopRecording();
    // The step that followed the selected one gets the time from the start to the first event.
    EXPECT_RECORD(stored()[0], macroOf(u"Ins", {{0x04, 1, 11},
                                                {0x05, 1, 12},
                                                {0x06, 1, 13},
                                                {0x1B, 1, 100},
                                                {0x1B, 2, 1},
                                                {0x07, 1, 500},
                                                {0x08, 1, 15}}));
    auto* list = editor().find<ui::List>("ms_2_macro_action_list");
    EXPECT_EQ(list->currentSelection(), 4) << "the newest step";
    EXPECT_TRUE(editor().workingCopy().inserting) << "stays set after an inserting recording";
    advance(50); // timer 6 scrolls the newest step into view and is killed
    EXPECT_TRUE(list->isRowShown(4));

    // Reloading shows the row where the recording started.
    ASSERT_TRUE(click("ms_2_macro_cancel_btn"));
    EXPECT_EQ(list->currentSelection(), 3);
    advance(50);
    EXPECT_TRUE(list->isRowShown(3));
}

TEST_F(RecorderTest, MouseButtonsAndSideButtons) {
    openEmpty("ms_2_no_delay_btn");
    startRecording();
    // The pointer leaves the record button: the mouse hook is on.
    h::hover(editor(), "ms_2_macro_record_btn", false);
    ASSERT_TRUE(hook_.mouseEnabled);
    struct Event {
        uintptr_t w;
        intptr_t l;
    };
    for (const Event e :
         {Event{513, 0}, Event{514, 0}, Event{516, 0}, Event{517, 0}, Event{519, 0}, Event{520, 0},
          Event{523, 1}, Event{524, 1}, Event{523, 2}, Event{524, 2}, Event{523, 0}})
        hook_.post(e.w, e.l);
    stopRecording();
    // Side button 1 is forward (0xF5), 2 is back (0xF4); lParam 0 goes through the key table,
    // which has no key 523.
    EXPECT_RECORD(stored()[0], macroOf(u"Rec", {{0xF1, 1, 1},
                                                {0xF1, 2, 1},
                                                {0xF2, 1, 1},
                                                {0xF2, 2, 1},
                                                {0xF3, 1, 1},
                                                {0xF3, 2, 1},
                                                {0xF5, 1, 1},
                                                {0xF5, 2, 1},
                                                {0xF4, 1, 1},
                                                {0xF4, 2, 1},
                                                {0x00, 1, 1}}));
    EXPECT_EQ(rowText(6, "key"), ui::ResourceManager::instance().text("Forward_Button"));
    EXPECT_EQ(rowText(10, "key"), "");
}

TEST_F(RecorderTest, ThePointerOnTheRecordButtonSuspendsTheMouseHook) {
    openEmpty("ms_2_no_delay_btn");
    h::hover(editor(), "ms_2_macro_record_btn", true);
    h::hover(editor(), "ms_2_macro_record_btn", false);
    EXPECT_TRUE(hook_.calls.empty()) << "not recording";

    // Started with the pointer on the button (it was just clicked), the mouse hook starts off.
    auto* record = editor().find<ui::CheckBox>("ms_2_macro_record_btn");
    record->widget()->setAttribute(Qt::WA_UnderMouse, true);
    size_t mark = hook_.calls.size();
    startRecording();
    EXPECT_EQ(hookCallsSince(mark),
              (Calls{"installhook", "enablehook(1)", "mousewheelenable(0)", "enablemousehook(0)"}));
    hook_.post(513, 0);
    hook_.post(514, 0);
    EXPECT_EQ(editor().workingCopy().count, 0) << "the click on the button is not recorded";

    mark = hook_.calls.size();
    h::hover(editor(), "ms_2_macro_record_btn", false);
    hook_.post(516, 0);
    h::hover(editor(), "ms_2_macro_record_btn", true);
    EXPECT_EQ(hookCallsSince(mark), (Calls{"enablemousehook(1)", "enablemousehook(0)"}));
    hook_.post(513, 0);
    stopRecording();
    EXPECT_RECORD(stored()[0], macroOf(u"Rec", {{0xF2, 1, 1}}));
}

TEST_F(RecorderTest, The46thStepStopsTheRecordingAndCommits) {
    seed({macroWithSteps(u"Big", 44, 10)});
    open();
    ASSERT_TRUE(selectMacro(0));
    ASSERT_TRUE(click("ms_2_no_delay_btn"));
    startRecording();
    hook_.press(kVkA);
    EXPECT_TRUE(editor().isRecording());
    const size_t mark = hook_.calls.size();
    hook_.release(kVkA);
    EXPECT_FALSE(editor().isRecording());
    EXPECT_EQ(hookCallsSince(mark).front(), "removehook");
    EXPECT_FALSE(editor().find<ui::CheckBox>("ms_2_macro_record_btn")->isChecked());
    MacroRecord expected = macroWithSteps(u"Big", 44, 10);
    expected.events[44] = {0x04, 1, 1};
    expected.events[45] = {0x04, 2, 1};
    expected.eventCount = 46;
    EXPECT_RECORD(stored()[0], expected);
    EXPECT_EQ(stepRows(), 46);
}

TEST_F(RecorderTest, AMacroAt46UnitsStopsAtTheFirstEvent) {
    const MacroRecord full = macroWithSteps(u"Long", 23, 200); // 23 steps of 200 ms: 46 units
    seed({full});
    open();
    ASSERT_TRUE(selectMacro(0));
    startRecording();
    hook_.press(kVkA);
    EXPECT_FALSE(editor().isRecording());
    EXPECT_RECORD(stored()[0], full);
}

TEST_F(RecorderTest, TheLastEventOfARecordingIsDroppedWhenTheNextOneStartsWithIt) {
    openEmpty("ms_2_no_delay_btn");
    startRecording();
    hook_.press(kVkA);
    hook_.release(kVkA);
    stopRecording();
    // The pair outlives the recording and the window.
    editor().close(1);
    h::processEvents();
    open();
    ASSERT_TRUE(selectMacro(0));
    ASSERT_TRUE(click("ms_2_no_delay_btn"));
    startRecording();
    hook_.release(kVkA);
    hook_.press(kVkB);
    stopRecording();
    EXPECT_RECORD(stored()[0], macroOf(u"Rec", {{0x04, 1, 1}, {0x04, 2, 1}, {0x05, 1, 1}}));
}

TEST_F(RecorderTest, RecordingWithoutAMacroAddsOne) {
    open();
    ASSERT_TRUE(click("ms_2_no_delay_btn"));
    startRecording();
    EXPECT_EQ(editor().currentPosition(), 0);
    hook_.press(kVkC);
    stopRecording();
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_RECORD(stored()[0], macroOf(u"Macro 1", {{0x06, 1, 1}}));
}

TEST_F(RecorderTest, ClosingTheWindowWhileRecordingRemovesTheHooksAndCommits) {
    openEmpty("ms_2_no_delay_btn");
    startRecording();
    hook_.press(kVkA);
    const size_t mark = hook_.calls.size();
    ASSERT_TRUE(click("btn_exit"));
    EXPECT_FALSE(editor().isCreated());
    EXPECT_EQ(hookCallsSince(mark), (Calls{"removehook", "removemousehook", "enablemousehook(0)",
                                           "enablehook(0)", "mousewheelenable(0)"}));
    EXPECT_RECORD(stored()[0], macroOf(u"Rec", {{0x04, 1, 1}}));
    // Whatever the library still had queued goes nowhere.
    hook_.postQueued(kVkB, 0);
    EXPECT_RECORD(stored()[0], macroOf(u"Rec", {{0x04, 1, 1}}));
}

TEST_F(RecorderTest, EventsQueuedBeforeTheStopAreNotRecordedAfterIt) {
    openEmpty("ms_2_no_delay_btn");
    startRecording();
    hook_.press(kVkA);
    stopRecording();
    hook_.postQueued(kVkB, 0);
    EXPECT_EQ(editor().workingCopy().count, 1);
    EXPECT_RECORD(stored()[0], macroOf(u"Rec", {{0x04, 1, 1}}));
}

TEST_F(RecorderTest, KeyCaptureChangesTheSelectedKeyStep) {
    seed({macroOf(u"Keys", {{0x04, 1, 40}, {0x04, 2, 40}, {0xF1, 1, 1}})});
    open();
    ASSERT_TRUE(selectMacro(0));
    ASSERT_TRUE(selectStep(0));
    ASSERT_TRUE(click("ms_2_macro_action_edit_check"));
    size_t mark = hook_.calls.size();
    ASSERT_TRUE(h::focus(editor(), "ms_2_macro_action_edit"));
    EXPECT_EQ(hookCallsSince(mark), (Calls{"installhook", "enablehook(1)"}));
    EXPECT_TRUE(editor().isCapturingKey());

    // Presses and releases alike; the last one wins.
    hook_.press(kVkB);
    EXPECT_EQ(stored()[0].events[0].key, 0x05);
    hook_.release(kVkC);
    EXPECT_EQ(editText("ms_2_macro_action_edit"), "C");
    EXPECT_EQ(rowText(0, "key"), "C");
    EXPECT_RECORD(stored()[0], macroOf(u"Keys", {{0x06, 1, 40}, {0x04, 2, 40}, {0xF1, 1, 1}}));
    // A key the table does not know (the side-less Shift) gives code 0 and no name.
    hook_.press(0x10);
    EXPECT_EQ(stored()[0].events[0].key, 0x00);
    EXPECT_EQ(rowText(0, "key"), "");

    mark = hook_.calls.size();
    h::leaveFocus(editor());
    EXPECT_EQ(hookCallsSince(mark), (Calls{"removehook", "enablehook(0)"}));
    EXPECT_FALSE(editor().isCapturingKey());
    hook_.postQueued(kVkA, 0);
    EXPECT_EQ(stored()[0].events[0].key, 0x00) << "the capture has ended";
}

TEST_F(RecorderTest, KeyCaptureDoesNotTakeTheHookFromARecording) {
    seed({macroOf(u"Keys", {{0x04, 1, 40}, {0x04, 2, 40}})});
    open();
    ASSERT_TRUE(selectMacro(0));
    ASSERT_TRUE(click("ms_2_macro_action_edit_check"));
    ASSERT_TRUE(selectStep(0));
    ASSERT_TRUE(click("ms_2_no_delay_btn"));
    startRecording();
    const size_t mark = hook_.calls.size();
    ASSERT_TRUE(h::focus(editor(), "ms_2_macro_action_edit"));
    h::leaveFocus(editor());
    EXPECT_TRUE(hookCallsSince(mark).empty());
    hook_.press(kVkB);
    stopRecording();
    EXPECT_RECORD(stored()[0], macroOf(u"Keys", {{0x04, 1, 40}, {0x05, 1, 1}, {0x04, 2, 1}}));
}

// The hook cannot keep keys from the editor's window, so the window ignores them itself.
TEST_F(RecorderTest, KeysTypedForTheMacroDoNotOperateTheEditor) {
    openEmpty("ms_2_no_delay_btn");
    auto* record = editor().find<ui::CheckBox>("ms_2_macro_record_btn");
    QWidget* button = record->widget();
    auto pressSpace = [&] {
        QApplication::setActiveWindow(editor().nativeWindow());
        button->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(button->hasFocus());
        QTest::keyClick(button, Qt::Key_Space);
        h::processEvents();
    };

    startRecording();
    EXPECT_TRUE(editor().ignoresKeyboard());
    pressSpace();
    EXPECT_TRUE(editor().isRecording()) << "Space did not press the focused record button";
    QTest::keyClick(button, Qt::Key_Tab);
    h::processEvents();
    EXPECT_TRUE(button->hasFocus()) << "Tab did not move the focus on";
    auto* name = editor().find<ui::Edit>("ms_2_macro_name_edit");
    name->lineEdit()->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(name->lineEdit(), "xyz");
    QTest::keyClick(name->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(name->text(), "Rec") << "nothing typed into the name";
    h::pressKey(editor(), Qt::Key_Escape);
    EXPECT_TRUE(editor().isCreated()) << "Escape belongs to the recording, not to the editor";
    EXPECT_TRUE(editor().isRecording());
    stopRecording();
    EXPECT_FALSE(editor().ignoresKeyboard());

    // Without the hook the keyboard works again: Space starts a recording, Escape closes.
    pressSpace();
    EXPECT_TRUE(editor().isRecording());
    stopRecording();
    h::pressKey(editor(), Qt::Key_Escape);
    EXPECT_FALSE(editor().isCreated());
}

TEST_F(RecorderTest, TheCapturedKeyIsNotTypedAndKeepsTheFocus) {
    seed({macroOf(u"Keys", {{0x04, 1, 40}, {0x04, 2, 40}})});
    open();
    ASSERT_TRUE(selectMacro(0));
    ASSERT_TRUE(selectStep(0));
    ASSERT_TRUE(click("ms_2_macro_action_edit_check"));
    auto* edit = editor().find<ui::Edit>("ms_2_macro_action_edit");
    ASSERT_TRUE(h::focus(editor(), "ms_2_macro_action_edit"));
    ASSERT_TRUE(edit->lineEdit()->hasFocus());
    ASSERT_TRUE(editor().isCapturingKey());
    QTest::keyClick(edit->lineEdit(), Qt::Key_Tab);
    h::processEvents();
    EXPECT_TRUE(editor().isCapturingKey()) << "Tab is a key to capture, not a move to the next control";
    hook_.press(0x09);
    EXPECT_EQ(stored()[0].events[0].key, 0x2B);
    EXPECT_EQ(edit->text(), ui::ResourceManager::instance().text("key_Tab"));
}

} // namespace
} // namespace velkaro::buttons_ui_test
