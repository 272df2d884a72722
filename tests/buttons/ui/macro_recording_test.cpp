// SPDX-License-Identifier: GPL-3.0-or-later
// Recording as a user meets it: pauses taken from the hook's own event times however late the
// editor handles them, the editor's controls that end or leave a recording kept out of it, the
// step list kept in step one row at a time with the newest step in view, the notice when the
// macro is full, and keys that have no virtual key.

#include "macro_editor_fixture.h"

#include "ui/controls.h"
#include "ui/list_control.h"
#include "ui/resource_manager.h"

#include <QCursor>
#include <QWidget>

#include <cstring>

namespace velkaro::buttons_ui_test {
namespace {

namespace h = velkaro::ui::testing;

constexpr uint32_t kVkA = 0x41, kVkB = 0x42;

#define EXPECT_STORED(expected)                                                                              \
    do {                                                                                                     \
        const MacroRecord want = (expected);                                                                 \
        EXPECT_EQ(std::memcmp(&stored()[0], &want, sizeof want), 0)                                          \
            << "stored   " << describe(stored()[0]) << "\nexpected " << describe(want);                      \
    } while (0)

using Calls = std::vector<std::string>;

class RecordingTest : public MacroEditorTest {
  protected:
    ui::List* steps() { return editor().find<ui::List>("ms_2_macro_action_list"); }
    ui::Control* notice() { return editor().findControl("ms_2_macro_full_label"); }
    void pointerAt(const QString& name) {
        QWidget* w = editor().findControl(name)->widget();
        QCursor::setPos(w->mapToGlobal(w->rect().center()));
        h::processEvents();
    }
};

TEST_F(RecordingTest, PausesAreTheTimesBetweenTheEventsNotBetweenTheirHandling) {
    openEmpty("ms_2_record_delay_btn");
    startRecording();
    // Handled late and bunched (a busy user-interface thread): the hook's times still hold.
    advance(900);
    hook_.postAt(5000, kVkA, 0);
    advance(3);
    hook_.postAt(5076, kVkA, 1);
    advance(3);
    hook_.postAt(5276, kVkB, 0);
    // The server's clock wraps at 32 bits; differences do not.
    hook_.postAt(0xFFFFFF00u, kVkB, 1);
    hook_.postAt(0x00000064u, kVkA, 0);
    stopRecording();
    EXPECT_STORED(
        macroOf(u"Rec", {{0x04, 1, 76}, {0x04, 2, 200}, {0x05, 1, 25000}, {0x05, 2, 356}, {0x04, 1, 1}}));
}

TEST_F(RecordingTest, WithoutEventTimesPausesAreMeasuredWhenTheEventsAreHandled) {
    openEmpty("ms_2_record_delay_btn");
    startRecording();
    hook_.press(kVkA);
    advance(120);
    hook_.postAt(777, kVkA, 1); // the first stamped event has no stamped one before it
    advance(80);
    hook_.postAt(837, kVkB, 0);
    stopRecording();
    EXPECT_STORED(macroOf(u"Rec", {{0x04, 1, 120}, {0x04, 2, 60}, {0x05, 1, 1}}));
}

TEST_F(RecordingTest, TheCloseButtonAndTheTitleStripSuspendTheMouseHookLikeTheRecordButton) {
    openEmpty("ms_2_no_delay_btn");
    startRecording();
    h::hover(editor(), "ms_2_macro_record_btn", false);
    ASSERT_TRUE(hook_.mouseEnabled);

    size_t mark = hook_.calls.size();
    h::hover(editor(), "title_strip", true);
    h::hover(editor(), "btn_exit", true); // the close button lies on the strip
    EXPECT_FALSE(hook_.mouseEnabled);
    hook_.post(513, 0);
    h::hover(editor(), "btn_exit", false);
    EXPECT_FALSE(hook_.mouseEnabled) << "still on the strip";
    h::hover(editor(), "title_strip", false);
    EXPECT_TRUE(hook_.mouseEnabled);
    EXPECT_EQ(hookCallsSince(mark), (Calls{"enablemousehook(0)", "enablemousehook(1)"}));

    hook_.post(516, 0);
    mark = hook_.calls.size();
    h::hover(editor(), "btn_exit", true);
    EXPECT_EQ(hookCallsSince(mark), (Calls{"enablemousehook(0)"}));
    hook_.post(513, 0);
    hook_.post(514, 0);
    ASSERT_TRUE(click("btn_exit"));
    EXPECT_STORED(macroOf(u"Rec", {{0xF2, 1, 1}}));
}

// Started from the keyboard with the pointer elsewhere: clicks are recorded from the start (the
// library keeps the mouse buttons off until it is told otherwise).
TEST_F(RecordingTest, ARecordingStartedAwayFromItsButtonsRecordsClicksAtOnce) {
    openEmpty("ms_2_no_delay_btn");
    hook_.mouseEnabled = false; // as the library starts
    startRecording();
    EXPECT_TRUE(hook_.mouseEnabled);
    hook_.post(516, 0);
    hook_.post(517, 0);
    stopRecording();
    EXPECT_STORED(macroOf(u"Rec", {{0xF2, 1, 1}, {0xF2, 2, 1}}));
}

// The hook may report a click before the pointer's arrival on the button reached the editor.
TEST_F(RecordingTest, AClickReportedWhileThePointerIsOnAGuardIsNotAStep) {
    for (const char* guard : {"btn_exit", "title_strip", "ms_2_macro_record_btn"}) {
        SCOPED_TRACE(guard);
        processRecorderMemory() = RecorderMemory{};
        openEmpty("ms_2_no_delay_btn");
        startRecording();
        h::hover(editor(), "ms_2_macro_record_btn", false);
        hook_.press(kVkA);
        pointerAt(guard);
        hook_.post(513, 0); // no enter seen yet: the mouse hook is still on
        hook_.post(514, 0);
        h::parkCursor();
        hook_.post(516, 0);
        stopRecording();
        EXPECT_STORED(macroOf(u"Rec", {{0x04, 1, 1}, {0xF2, 1, 1}}));
        editor().close(1);
        h::processEvents();
    }
}

TEST_F(RecordingTest, EachEventAddsOneRowAndTheNewestStepIsSelectedAndShown) {
    openEmpty("ms_2_no_delay_btn");
    startRecording();
    hook_.press(kVkA);
    ui::Control* firstRow = steps()->itemAt(0);
    ASSERT_NE(firstRow, nullptr);
    for (int i = 1; i < 46; ++i) {
        hook_.post(kVkA + uintptr_t(i / 2 % 20), i % 2);
        ASSERT_EQ(stepRows(), i + 1);
        EXPECT_EQ(steps()->currentSelection(), i);
        EXPECT_TRUE(steps()->isRowShown(i)) << "step " << i + 1;
    }
    EXPECT_EQ(steps()->itemAt(0), firstRow) << "the rows are not built again for each event";
    EXPECT_FALSE(editor().isRecording()) << "the 46th step stops it";
    EXPECT_EQ(steps()->currentSelection(), 45);
    EXPECT_TRUE(steps()->isRowShown(45));
    EXPECT_EQ(rowText(45, "delay"), "1");
    EXPECT_EQ(rowText(45, "key"), "C"); // the 46th event: the release of the 23rd key, C again
}

TEST_F(RecordingTest, AnInsertingRecordingShowsTheMovedStepsAndItsNewestStep) {
    seed({macroOf(u"Ins", {{0x04, 1, 11}, {0x05, 1, 12}, {0x06, 1, 13}})});
    open();
    ASSERT_TRUE(selectMacro(0));
    ASSERT_TRUE(click("ms_2_record_delay_btn"));
    ASSERT_TRUE(selectStep(0));
    startRecording();
    advance(30); // from the start to the first event: the pause of the step that follows the block
    hook_.postAt(100, kVkB, 0);
    hook_.postAt(140, kVkB, 1);
    const char* keys[] = {"A", "B", "B", "B", "C"};
    const char* delays[] = {"11", "40", "1", "30", "13"};
    ASSERT_EQ(stepRows(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(rowText(i, "key"), keys[i]) << i;
        EXPECT_EQ(rowText(i, "delay"), delays[i]) << i;
    }
    EXPECT_EQ(steps()->currentSelection(), 2);
    EXPECT_TRUE(steps()->isRowShown(2));
    stopRecording();
}

TEST_F(RecordingTest, AFullMacroSaysSoAndTheNextClickStartsANewRecording) {
    seed({macroWithSteps(u"Big", 44, 10)});
    open();
    ASSERT_TRUE(selectMacro(0));
    ASSERT_TRUE(click("ms_2_no_delay_btn"));
    ASSERT_NE(notice(), nullptr);
    EXPECT_FALSE(notice()->isVisible());
    startRecording();
    hook_.press(kVkA);
    hook_.release(kVkA);
    EXPECT_FALSE(editor().isRecording());
    EXPECT_TRUE(notice()->isVisible());
    EXPECT_EQ(notice()->shownText(), ui::ResourceManager::instance().text("macro_full_text"));
    EXPECT_EQ(notice()->shownText(), "The macro is full: 46 steps");
    auto* record = editor().find<ui::CheckBox>("ms_2_macro_record_btn");
    EXPECT_FALSE(record->isChecked());
    EXPECT_EQ(record->text(), "start_recording_text");

    // The user knows it stopped: the next click starts a recording, and the notice goes.
    startRecording();
    EXPECT_FALSE(notice()->isVisible());
    stopRecording();

    // Long pauses fill it before 46 steps: a notice of its own.
    seed({macroWithSteps(u"Long", 23, 200), macroOf(u"Other", {})});
    editor().close(1);
    h::processEvents();
    open();
    ASSERT_TRUE(selectMacro(0));
    startRecording();
    hook_.press(kVkA);
    EXPECT_FALSE(editor().isRecording());
    EXPECT_EQ(notice()->shownText(), ui::ResourceManager::instance().text("macro_full_units_text"));
    h::processEvents();
    EXPECT_TRUE(h::clippedTexts(editor()).isEmpty()) << h::clippedTexts(editor()).join(", ").toStdString();
    EXPECT_TRUE(h::saveScreenshot(editor(), h::artifactPath("macro_editor_full_notice.png")));
    ASSERT_TRUE(selectMacro(1));
    EXPECT_FALSE(notice()->isVisible()) << "gone with another macro shown";
}

// Brightness, media and vendor keys: the hook posts the virtual key 0xFF for a key without one,
// and mute or play/pause with their own virtual keys; none has a row, all are steps with code 0.
TEST_F(RecordingTest, KeysWithoutARowAreRecordedWithKeyCodeZero) {
    openEmpty("ms_2_no_delay_btn");
    startRecording();
    for (uintptr_t vk : {uintptr_t(0xFF), uintptr_t(0xAD), uintptr_t(0xB3)}) {
        hook_.press(uint32_t(vk));
        hook_.release(uint32_t(vk));
    }
    stopRecording();
    EXPECT_STORED(macroOf(u"Rec", {{0, 1, 1}, {0, 2, 1}, {0, 1, 1}, {0, 2, 1}, {0, 1, 1}, {0, 2, 1}}));
    EXPECT_EQ(rowText(0, "key"), "");
}

} // namespace
} // namespace velkaro::buttons_ui_test
