// SPDX-License-Identifier: GPL-3.0-or-later
// The macro editor as the user sees it with recorded steps: screenshots at 100 % and 150 % kept as
// test artefacts, and no text cut off.

#include "macro_editor_fixture.h"

#include "ui/list_control.h"

#include <QFileInfo>
#include <QImage>

namespace velkaro::buttons_ui_test {
namespace {

namespace h = velkaro::ui::testing;

// Fills a macro through the recorder, opens the step editor on one of its rows and checks that no
// text is clipped before saving screenshots at two scales. recordSomeSteps seeds the file and
// opens the editor, so each test calls it first. One test then selects a key step and the other a
// mouse step, which bring up different editor pages.
class MacroEditorLookTest : public MacroEditorTest {
  protected:
    void recordSomeSteps() {
        seed({macroOf(u"Jump", {{0x2C, 1, 20}, {0x2C, 2, 1}}), macroOf(u"Reload and swap weapons", {}),
              macroOf(u"Spin", {})});
        open();
        ASSERT_TRUE(selectMacro(1));
        ASSERT_TRUE(click("ms_2_record_delay_btn"));
        startRecording();
        h::hover(editor(), "ms_2_macro_record_btn", false);
        const std::pair<uintptr_t, intptr_t> events[] = {{0xA2, 0}, {0x52, 0}, {0x52, 1}, {0xA2, 1},
                                                         {513, 0},  {514, 0},  {523, 1},  {524, 1},
                                                         {0x20, 0}, {0x20, 1}, {0x70, 0}, {0x70, 1}};
        // The pauses grow from 35 by 45 each time, up to 530 before the twelfth event, so the rows
        // show delays of different lengths.
        int pause = 35;
        for (const auto& [w, l] : events) {
            // The clock has to move before the event is posted, or the event would carry the time
            // of the one before it.
            advance(pause);
            pause += 45;
            hook_.post(w, l);
        }
        stopRecording();
        // One step for each event shows that the hook let all twelve through.
        ASSERT_EQ(editor().workingCopy().count, 12);
    }
    void saveBoth(const QString& name) {
        for (double scale : {1.0, 1.5}) {
            const QString path = h::artifactPath(name + (scale == 1.0 ? ".png" : "_150.png"));
            ASSERT_TRUE(h::saveScreenshot(editor(), path, scale)) << path.toStdString();
            const QImage image(path);
            // A window 800 wide has to give an image 1200 wide at scale 1.5.
            EXPECT_EQ(image.width(), qRound(editor().nativeWindow()->width() * scale));
        }
    }
};

TEST_F(MacroEditorLookTest, RecordedStepsWithTheKeyStepEditor) {
    recordSomeSteps();
    ASSERT_TRUE(click("ms_2_macro_action_edit_check"));
    // Rows follow the events from 0, so row 1 is the press of 0x52.
    ASSERT_TRUE(selectStep(1));
    EXPECT_EQ(editor().find<ui::TabLayout>("ms_2_macro_action_edit_tab")->currentSel(),
              CMS_2_Macro::kPageKey);
    h::processEvents();
    EXPECT_TRUE(h::clippedTexts(editor()).isEmpty()) << h::clippedTexts(editor()).join(", ").toStdString();
    // The long name elides in the list and shows whole as tool tip.
    auto* list = editor().find<ui::List>("ms_2_macro_list");
    EXPECT_TRUE(list->itemAt(1)->look().elide);
    EXPECT_EQ(list->itemAt(1)->widget()->toolTip(), "Reload and swap weapons");
    saveBoth("macro_editor");
}

TEST_F(MacroEditorLookTest, MouseClicksRowAndTheMouseStepEditor) {
    recordSomeSteps();
    ASSERT_TRUE(click("ms_2_macro_insert_mouse_btn"));
    ASSERT_TRUE(click("ms_2_macro_action_edit_check"));
    // Row 6 comes from the event with 523, a mouse step.
    ASSERT_TRUE(selectStep(6));
    EXPECT_EQ(editor().find<ui::TabLayout>("ms_2_macro_action_edit_tab")->currentSel(),
              CMS_2_Macro::kPageMouse);
    h::processEvents();
    EXPECT_TRUE(h::clippedTexts(editor()).isEmpty()) << h::clippedTexts(editor()).join(", ").toStdString();
    saveBoth("macro_editor_mouse");
}

} // namespace
} // namespace velkaro::buttons_ui_test
