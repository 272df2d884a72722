// SPDX-License-Identifier: GPL-3.0-or-later
// The message box: confirmed only by "btn_ok", with the texts of its keys.

#include "ui/controls.h"
#include "ui/msg_wnd.h"
#include "ui/window_constants.h"
#include "ui_fixture.h"

namespace velkaro::ui::test {
namespace {

namespace h = velkaro::ui::testing;

class MsgWndTest : public ProjectResourcesTest {};

TEST_F(MsgWndTest, ReturnsTheCodeOfTheButtonClicked) {
    struct Case {
        const char* button;
        int code;
    };
    for (const Case c : {Case{"btn_ok", 1}, Case{"btn_cancel", 0}}) {
        h::ModalScript script;
        script.thenClick(c.button);
        EXPECT_EQ(CMsgWnd::run(nullptr, "warning_title_text", "restore_text"), c.code) << c.button;
        EXPECT_EQ(script.unscripted(), 0);
        EXPECT_EQ(script.ran(), 1);
    }
}

TEST_F(MsgWndTest, OtherClicksAndNotificationsDoNothing) {
    h::ModalScript script;
    bool stillOpen = false;
    script.then([&](WindowBase& box) {
        // A click on the message, on the title and a stray notification leave it open.
        Notification stray{"click", box.findControl("warning"), {}, 0, 0};
        box.Notify(stray);
        Notification other{"selectchanged", box.findControl("btn_ok"), {}, 0, 0};
        box.Notify(other);
        h::processEvents();
        stillOpen = box.isVisible();
        h::click(box, "btn_cancel");
    });
    EXPECT_EQ(CMsgWnd::run(nullptr, "warning_title_text", "delete_profile_text"), 0);
    EXPECT_TRUE(stillOpen);
}

TEST_F(MsgWndTest, LabelsShowTheTextsOfTheirKeys) {
    CMsgWnd box;
    box.title = "warning_title_text";
    box.message = "one_click_text";
    ASSERT_TRUE(box.create(nullptr, {}, WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW, 0, 0, 800, 800))
        << box.lastError().toStdString();
    Control* title = box.findControl("warning_title");
    Control* message = box.findControl("warning");
    ASSERT_NE(title, nullptr);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(title->text(), "warning_title_text");
    EXPECT_EQ(title->shownText(), ResourceManager::instance().text("warning_title_text"));
    EXPECT_EQ(message->shownText(), ResourceManager::instance().text("one_click_text"));
    EXPECT_NE(message->shownText(), "one_click_text");
    // The layout's size wins over the caller's 800 x 800.
    EXPECT_LT(box.windowRect().width(), 800);
    h::saveScreenshot(box, h::artifactPath("msg_box.png"));
}

TEST_F(MsgWndTest, NestedBoxesReturnTheirOwnCodes) {
    h::ModalScript script;
    int inner = -5;
    script.then([&](WindowBase& outer) {
        inner = CMsgWnd::run(&outer, "warning_title_text", "warn_name_1_text");
        h::click(outer, "btn_ok");
    });
    script.thenClick("btn_cancel");
    EXPECT_EQ(CMsgWnd::run(nullptr, "warning_title_text", "delete_profile_text"), 1);
    EXPECT_EQ(inner, 0);
    EXPECT_EQ(script.unscripted(), 0);
}

TEST_F(MsgWndTest, AQuitWhileNoMessageLoopRunsLeavesLaterBoxesWorking) {
    // As a main window's destruction does in a test, or before the program's loop has started.
    PaintManager::postQuitMessage(0);
    h::processEvents();
    h::ModalScript script;
    script.thenClick("btn_ok");
    EXPECT_EQ(CMsgWnd::run(nullptr, "warning_title_text", "restore_text"), 1);
    EXPECT_EQ(script.ran(), 1);
}

TEST_F(MsgWndTest, SelfDeletingBoxGoesWithItsWindow) {
    h::ModalScript script;
    script.thenClick("btn_ok");
    auto* box = new CMsgWnd;
    box->selfDelete = true;
    box->title = "warning_title_text";
    box->message = "restore_text";
    ASSERT_TRUE(box->create(nullptr, {}, WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW, 0, 0, 800, 800));
    // The object is gone when this returns; the sanitizer build would report a leak otherwise.
    EXPECT_EQ(box->showModal(), 1);
    h::processEvents();
}

TEST_F(MsgWndTest, MissingLayoutIsAnErrorNotACrash) {
    TempResources empty;
    EXPECT_EQ(CMsgWnd::run(nullptr, "warning_title_text", "restore_text"), -1);
}

} // namespace
} // namespace velkaro::ui::test
