// SPDX-License-Identifier: GPL-3.0-or-later
// What the controls tell their window: only what a user did, or what code asked for.

#include "ui/controls.h"
#include "ui/list_control.h"
#include "ui/window_constants.h"
#include "ui_fixture.h"

#include <QCoreApplication>

#include <atomic>
#include <thread>

namespace velkaro::ui::test {
namespace {

namespace h = velkaro::ui::testing;

// Drives the controls of a window both from code and as a user would, and checks which
// notifications the window receives. The window keeps a record of notifications in "seen" and of
// raw messages in "messages", and tests clear "seen" between steps to count from zero. Calls from
// code stay silent unless they ask for a notification, while user actions report what changed.
// Later tests cover routing to virtual windows, timers run by a manual clock, and messages sent
// from other threads. This layout gives the control tests their starting state, including a
// selected option, a slider at 10 and a combo at index 1.
const std::string kControls = R"(<?xml version="1.0" encoding="UTF-8"?>
<Window size="420,360">
  <VerticalLayout name="root">
    <HorizontalLayout height="30">
      <Button name="btn" text="Press" width="80"/>
      <Option name="opt_1" group="g" text="One" selected="true" width="60"/>
      <Option name="opt_2" group="g" text="Two" width="60"/>
      <Option name="opt_3" group="g" text="Three" width="60"/>
      <CheckBox name="check" text="Tick" style="switch" width="90"/>
    </HorizontalLayout>
    <Slider name="slider" min="0" max="100" value="10" height="24"/>
    <Combo name="combo" height="26" selectedid="1">
      <Item text="Left"/><Item text="Right"/><Item text="Middle"/>
    </Combo>
    <HorizontalLayout height="28">
      <Edit name="edit" width="120"/>
      <RichEdit name="rich" width="120"/>
    </HorizontalLayout>
    <List name="list" itemheight="22">
      <ListItem text="a"/><ListItem text="b"/><ListItem text="c"/>
    </List>
  </VerticalLayout>
</Window>)";

class NotificationTest : public WindowTest {};

// The layout selects opt_1, the second combo item and slider value 10, and none of that may look
// like a user's action. userVisible() leaves out windowinit, which is why that one is counted
// separately.
TEST_F(NotificationTest, StartUpRaisesNothingButWindowInit) {
    auto& w = open(kControls);
    EXPECT_TRUE(w.userVisible().empty()) << w.dump();
    ASSERT_EQ(w.of("windowinit").size(), 1u);
    EXPECT_TRUE(w.find<Option>("opt_1")->isSelected());
    EXPECT_EQ(w.find<Combo>("combo")->currentSelection(), 1);
    EXPECT_EQ(w.find<Slider>("slider")->value(), 10);
}

TEST_F(NotificationTest, ClickOnButtonRaisesClick) {
    auto& w = open(kControls);
    ASSERT_TRUE(h::click(w, "btn"));
    const auto seen = w.userVisible();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].type, "click");
    EXPECT_EQ(seen[0].sender, "btn");
}

TEST_F(NotificationTest, OptionsNotifyOnlyForUsersAndWhenAsked) {
    auto& w = open(kControls);
    auto* o1 = w.find<Option>("opt_1");
    auto* o2 = w.find<Option>("opt_2");
    auto* o3 = w.find<Option>("opt_3");

    // The second argument asks for a notification. Selecting one option of a group clears the
    // others even when it is false.
    o2->selected(true, false);
    EXPECT_TRUE(o2->isSelected());
    EXPECT_FALSE(o1->isSelected());
    EXPECT_TRUE(w.userVisible().empty());

    o3->selected(true, true);
    // Just one: the option that was selected speaks, and opt_2, which lost its selection, does
    // not.
    ASSERT_EQ(w.of("selectchanged").size(), 1u);
    EXPECT_EQ(w.of("selectchanged")[0].sender, "opt_3");
    EXPECT_FALSE(o2->isSelected());

    // Selecting what is selected changes nothing and says nothing.
    o3->selected(true, true);
    EXPECT_EQ(w.of("selectchanged").size(), 1u);

    w.seen.clear();
    ASSERT_TRUE(h::click(w, "opt_1"));
    ASSERT_EQ(w.of("selectchanged").size(), 1u);
    EXPECT_EQ(w.of("selectchanged")[0].sender, "opt_1");
    // A user's click on an option raises a plain click as well as selectchanged.
    EXPECT_EQ(w.of("click").size(), 1u);
    EXPECT_TRUE(o1->isSelected());
    EXPECT_FALSE(o3->isSelected());

    // A user's click on the selected option of a group keeps it selected.
    w.seen.clear();
    ASSERT_TRUE(h::click(w, "opt_1"));
    EXPECT_TRUE(w.of("selectchanged").empty());
    EXPECT_TRUE(o1->isSelected());

    // Code may do what a click cannot: clear the selected option and leave the group with none
    // selected.
    o1->selected(false, true);
    ASSERT_EQ(w.of("selectchanged").size(), 1u);
    EXPECT_FALSE(o1->isSelected());
}

TEST_F(NotificationTest, CheckBoxNotifiesOnlyUsersByDefault) {
    auto& w = open(kControls);
    auto* c = w.find<CheckBox>("check");
    // Set and cleared again, so the click below starts from an unticked box and must tick it.
    c->setCheck(true);
    c->setCheck(false);
    EXPECT_TRUE(w.userVisible().empty());
    ASSERT_TRUE(h::click(w, "check"));
    ASSERT_EQ(w.of("checkclick").size(), 1u);
    EXPECT_TRUE(c->isChecked());
    // A check box reports a click as checkclick alone, unlike an option, so a handler for click
    // never hears it.
    EXPECT_TRUE(w.of("click").empty());
}

TEST_F(NotificationTest, SliderFromCodeIsSilentFromUserNotifies) {
    auto& w = open(kControls);
    auto* s = w.find<Slider>("slider");
    s->setValue(55);
    s->setRange(0, 40); // clamps the value without a word
    // The value 55 lies above the new upper end, so it becomes 40. This change comes from code and
    // stays silent too.
    EXPECT_EQ(s->value(), 40);
    EXPECT_TRUE(w.userVisible().empty());
    ASSERT_TRUE(h::moveSlider(w, "slider", 12));
    // A move may report steps on its way, so the test asks for at least one notification and looks
    // at the last.
    ASSERT_FALSE(w.of("valuechanged").empty());
    EXPECT_EQ(w.of("valuechanged").back().sender, "slider");
    EXPECT_EQ(s->value(), 12);
}

TEST_F(NotificationTest, ComboSelectRaisesOneItemSelectWhenAsked) {
    auto& w = open(kControls);
    auto* c = w.find<Combo>("combo");
    EXPECT_TRUE(c->selectItem(2, false));
    EXPECT_TRUE(w.userVisible().empty());
    EXPECT_TRUE(c->selectItem(0, true));
    ASSERT_EQ(w.of("itemselect").size(), 1u);
    EXPECT_EQ(w.of("itemselect")[0].wParam, 0u);
    // wParam is the new index and lParam the one before. The silent move to 2 counts as the one
    // before, so this is 2 and not the 1 from the layout.
    EXPECT_EQ(w.of("itemselect")[0].lParam, 2);
    // Three items have the indexes 0 to 2, so 3 is refused, leaves the selection alone and says
    // nothing.
    EXPECT_FALSE(c->selectItem(3, true));
    EXPECT_EQ(w.of("itemselect").size(), 1u);

    w.seen.clear();
    ASSERT_TRUE(h::selectComboItem(w, "combo", 1));
    ASSERT_EQ(w.of("itemselect").size(), 1u);
    EXPECT_EQ(w.of("itemselect")[0].wParam, 1u);
    // Picking the shown item again is no change.
    ASSERT_TRUE(h::selectComboItem(w, "combo", 1));
    EXPECT_EQ(w.of("itemselect").size(), 1u);
}

TEST_F(NotificationTest, ListSelectionFromUserAndCode) {
    auto& w = open(kControls);
    auto* l = w.find<List>("list");
    ASSERT_EQ(l->count(), 3);
    // No row is selected at the start, which the list reports as -1.
    EXPECT_EQ(l->currentSelection(), -1);
    EXPECT_TRUE(l->selectItem(1, false));
    EXPECT_TRUE(w.userVisible().empty());
    EXPECT_TRUE(l->selectItem(2, true));
    ASSERT_EQ(w.of("itemselect").size(), 1u);
    EXPECT_EQ(w.of("itemselect")[0].wParam, 2u);
    // As with the combo, lParam holds the former index, here the 1 that was set silently.
    EXPECT_EQ(w.of("itemselect")[0].lParam, 1);

    w.seen.clear();
    ASSERT_TRUE(h::selectListItem(w, "list", 0));
    ASSERT_EQ(w.of("itemselect").size(), 1u);
    EXPECT_EQ(w.of("itemselect")[0].wParam, 0u);
    EXPECT_EQ(l->currentSelection(), 0);
    EXPECT_FALSE(l->selectItem(5, true));
    EXPECT_EQ(w.of("itemselect").size(), 1u);
}

TEST_F(NotificationTest, ListRowsAddRemoveAndText) {
    auto& w = open(kControls);
    auto* l = w.find<List>("list");
    l->selectItem(2, false);
    // The row asks for a height of 30 in place of the list's itemheight of 22.
    Control* row = l->addTextItem("d", 30);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(l->count(), 4);
    // The real height may still be zero before the row has been laid out, so that is accepted
    // while the row is not visible.
    EXPECT_EQ(row->widget()->height() > 0 || !row->widget()->isVisible(), true);
    EXPECT_EQ(row->fixedHeight(), 30);
    EXPECT_TRUE(l->setItemText(3, "renamed"));
    EXPECT_EQ(l->itemAt(3)->text(), "renamed");
    EXPECT_TRUE(l->removeAt(0));
    // The selection follows the row, not the index: "c" was at 2 and is at 1 once "a" is gone.
    EXPECT_EQ(l->currentSelection(), 1); // the selected row moved up with the removal
    EXPECT_EQ(l->itemAt(0)->text(), "b");
    EXPECT_EQ(l->itemAt(5), nullptr);
    EXPECT_FALSE(l->removeAt(7));
    l->removeAll();
    EXPECT_EQ(l->count(), 0);
    EXPECT_EQ(l->currentSelection(), -1);
    // Delivers whatever may still be queued, so that the check for silence also covers late
    // notifications.
    h::processEvents();
    EXPECT_TRUE(w.userVisible().empty());
}

TEST_F(NotificationTest, RemovingTheRowWhoseSelectionIsBeingHandledIsSafe) {
    auto& w = open(kControls);
    auto* l = w.find<List>("list");
    // The handler removes the very row that raised the notification, while that notification is
    // still being delivered. The list must not touch the row afterwards, and the events processed
    // below bring up any late use of it.
    w.setMessageHandler("itemselect", [l](Notification&) { l->removeAll(); });
    ASSERT_TRUE(h::selectListItem(w, "list", 1));
    h::processEvents();
    EXPECT_EQ(l->count(), 0);
}

TEST_F(NotificationTest, EditFocusTypingAndReturn) {
    auto& w = open(kControls);
    auto* e = w.find<Edit>("edit");
    e->setText("set by code");
    EXPECT_TRUE(w.userVisible().empty());
    ASSERT_TRUE(h::typeInto(w, "edit", "42"));
    ASSERT_FALSE(w.of("setfocus").empty());
    EXPECT_EQ(w.of("setfocus")[0].sender, "edit");
    // One for clearing, one per typed character.
    EXPECT_EQ(w.of("textchanged").size(), 3u);
    EXPECT_EQ(e->text(), "42");
    ASSERT_TRUE(h::pressReturn(w, "edit"));
    EXPECT_EQ(w.of("return").size(), 1u);
    // Moving to another field makes the first one report killfocus. leaveFocus() then does the
    // same for the second without a new field taking over.
    ASSERT_TRUE(h::focus(w, "rich"));
    ASSERT_FALSE(w.of("killfocus").empty());
    EXPECT_EQ(w.of("killfocus")[0].sender, "edit");
    h::leaveFocus(w);
    EXPECT_EQ(w.of("killfocus").back().sender, "rich");
}

TEST_F(NotificationTest, EditSelectionAndLimits) {
    auto& w = open(kControls);
    auto* e = w.find<RichEdit>("rich");
    e->setText("12345");
    // A pair of -1 puts the caret behind the last character, here at 5, with nothing selected.
    e->setSel(-1, -1);
    EXPECT_EQ(e->caretPos(), 5);
    EXPECT_EQ(e->sel(), std::make_pair(5, 5));
    e->setSel(1, 3);
    // The end is not part of the selection: 1 to 3 covers the characters "2" and "3", and
    // selecting all five gives 0 to 5.
    EXPECT_EQ(e->sel(), std::make_pair(1, 3));
    e->setSelAll();
    EXPECT_EQ(e->sel(), std::make_pair(0, 5));
    e->setMaxChar(3);
    e->setNumberOnly(true);
    // The letter is dropped and does not use up the limit of three, so 9, 8 and 7 all fit.
    ASSERT_TRUE(h::typeInto(w, "rich", "9a87"));
    EXPECT_EQ(e->text(), "987");
}

TEST_F(NotificationTest, HoverRaisesMouseEnterAndLeave) {
    auto& w = open(kControls);
    ASSERT_TRUE(h::hover(w, "btn", true));
    ASSERT_TRUE(h::hover(w, "btn", false));
    // Exactly these two and in this order, so hovering raises no click or focus change.
    ASSERT_EQ(w.userVisible().size(), 2u);
    EXPECT_EQ(w.userVisible()[0].type, "mouseenter");
    EXPECT_EQ(w.userVisible()[1].type, "mouseleave");
}

TEST_F(NotificationTest, HiddenOrDisabledControlsCannotBeClicked) {
    auto& w = open(kControls);
    w.findControl("btn")->setVisible(false);
    EXPECT_FALSE(h::click(w, "btn"));
    EXPECT_FALSE(w.findControl("btn")->isVisible());
    // Shown again first, so that the next refusal can only be due to the button being disabled.
    w.findControl("btn")->setVisible(true);
    w.findControl("btn")->setEnabled(false);
    EXPECT_FALSE(h::click(w, "btn"));
    EXPECT_FALSE(h::click(w, "no_such_control"));
    EXPECT_EQ(w.findControl("no_such_control"), nullptr);
    EXPECT_TRUE(w.userVisible().empty());
}

// The page names a virtual window, and its button sits one layout deeper, so the tests also show
// that the name holds for controls further down.
const std::string kVirtual = R"(<Window size="300,200">
  <VerticalLayout name="root">
    <Button name="outer" text="Outer" height="30"/>
    <VerticalLayout name="page" virtualwnd="MS_2_Page">
      <HorizontalLayout height="30"><Button name="inner" text="Inner"/></HorizontalLayout>
    </VerticalLayout>
  </VerticalLayout>
</Window>)";

TEST_F(NotificationTest, VirtualWindowGetsItsControlsNotificationsOnly) {
    auto& w = open(kVirtual);
    NotifyPump page;
    std::vector<QString> pageSaw, windowSaw;
    // The page and the window each have a handler for the same type, which shows that a click
    // reaches one of them and not both.
    page.setMessageHandler("click", [&](Notification& n) { pageSaw.push_back(n.sender->name()); });
    w.setMessageHandler("click", [&](Notification& n) { windowSaw.push_back(n.sender->name()); });
    ASSERT_TRUE(w.addVirtualWnd("MS_2_Page", &page));
    // A name can be registered once. The second call is refused and the first registration stays.
    EXPECT_FALSE(w.addVirtualWnd("MS_2_Page", &page));

    ASSERT_TRUE(h::click(w, "inner"));
    ASSERT_TRUE(h::click(w, "outer"));
    EXPECT_EQ(pageSaw, std::vector<QString>{"inner"});
    EXPECT_EQ(windowSaw, std::vector<QString>{"outer"});
    // The window's record sees the clicks of both buttons, tagged with the virtual window they
    // belong to. Only the handlers are kept apart.
    EXPECT_EQ(w.of("click")[0].virtualWnd, "MS_2_Page");
    EXPECT_TRUE(w.of("click")[1].virtualWnd.isEmpty());

    // Unregistered, the page hears nothing more; the window's own map does not take its place.
    ASSERT_TRUE(w.removeVirtualWnd("MS_2_Page"));
    // The click itself still succeeds. It is the handlers that stay at one call each.
    ASSERT_TRUE(h::click(w, "inner"));
    EXPECT_EQ(pageSaw.size(), 1u);
    EXPECT_EQ(windowSaw.size(), 1u);
}

class TimerTest : public WindowTest {
  protected:
    // Time moves by advance(), so the tests can check the exact millisecond at which a timer fires
    // without waiting.
    h::ManualTimerClock clock_;
};

TEST_F(TimerTest, ControlTimerRaisesTimerWithItsIdUntilKilled) {
    auto& w = open(kVirtual);
    Control* root = w.manager().root();
    ASSERT_TRUE(w.manager().setTimer(root, 6, 50));
    ASSERT_TRUE(w.manager().setTimer(root, 28, 80));
    clock_.advance(Milliseconds(49));
    // One millisecond before the first timer is due, nothing may have been raised.
    EXPECT_TRUE(w.of("timer").empty());
    clock_.advance(Milliseconds(1));
    ASSERT_EQ(w.of("timer").size(), 1u);
    EXPECT_EQ(w.of("timer")[0].wParam, 6u);
    EXPECT_EQ(w.of("timer")[0].sender, "root");
    w.manager().killTimer(root, 6);
    clock_.advance(Milliseconds(100));
    // The clock now stands at 150. Timer 28 fired at 80 and is next due at 160. Timer 6 would have
    // fired at 100 and 150 had it not been killed, so two is the exact total.
    ASSERT_EQ(w.of("timer").size(), 2u);
    EXPECT_EQ(w.of("timer")[1].wParam, 28u);
}

TEST_F(TimerTest, WindowTimersArriveAsWmTimerAndRestartWhenArmedAgain) {
    auto& w = open(kVirtual);
    // Window timers come as messages, not as notifications, so they are picked out of the message
    // record by their id.
    auto timers = [&] {
        std::vector<uintptr_t> ids;
        for (const auto& m : w.messages)
            if (m.msg == WM_TIMER) ids.push_back(m.w);
        return ids;
    };
    w.setTimer(529, 200, false);
    clock_.advance(Milliseconds(150));
    w.setTimer(529, 200, false); // restarted: due 200 ms from now
    clock_.advance(Milliseconds(150));
    // Armed again at 150, the timer is due at 350. The clock stands at 300, past the 200 of the
    // first arming, so a timer that was not restarted would show up here.
    EXPECT_TRUE(timers().empty());
    clock_.advance(Milliseconds(50));
    EXPECT_EQ(timers(), std::vector<uintptr_t>{529});
    // The false in setTimer makes the timer fire once, after which it is no longer armed.
    EXPECT_FALSE(w.isTimerArmed(529));

    w.setTimer(531, 30);
    clock_.advance(Milliseconds(95));
    // Without that argument a timer repeats: 95 ms hold firings at 30, 60 and 90, which with the
    // earlier 529 makes four.
    EXPECT_EQ(timers().size(), 4u);
    EXPECT_TRUE(w.killTimer(531));
    clock_.advance(Milliseconds(100));
    EXPECT_EQ(timers().size(), 4u);
}

TEST_F(NotificationTest, PostedMessagesFromOtherThreadsArriveInOrder) {
    auto& w = open(kVirtual);
    std::thread worker([&w] {
        // Two message numbers take turns, so the order must hold across different messages and not
        // just within one. The first parameter carries the position.
        for (uint32_t i = 0; i < 50; ++i)
            w.postMessage(1290 + (i % 2), i, static_cast<intptr_t>(i) * 2);
    });
    // All 50 are queued before any event is processed, so none can be handled while others are
    // still being posted.
    worker.join();
    h::processEvents();
    std::vector<uintptr_t> order;
    // The window may record other messages as well, so the rest is left out before counting.
    for (const auto& m : w.messages)
        if (m.msg == 1290 || m.msg == 1291) order.push_back(m.w);
    ASSERT_EQ(order.size(), 50u);
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(order[i], i);
}

TEST_F(NotificationTest, SendMessageIsHandledBeforeItReturns) {
    auto& w = open(kVirtual);
    // No events are processed before the check, so the message must have been handled within the
    // call.
    w.sendMessage(1281);
    ASSERT_FALSE(w.messages.empty());
    EXPECT_EQ(w.messages.back().msg, 1281u);

    // From another thread the sender waits until the user-interface thread has handled it.
    std::atomic<bool> returned{false};
    std::thread other([&] {
        w.sendMessage(1281, 7, 0);
        returned = true;
    });
    // The sender is blocked until this thread handles its message, so events must be processed
    // here. Joining straight away would leave both threads waiting for each other.
    while (!returned)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    other.join();
    EXPECT_EQ(w.messages.back().w, 7u);
}

TEST_F(NotificationTest, ClickingAButtonEndsTheEditFirst) {
    auto& w = open(kControls);
    ASSERT_TRUE(h::typeInto(w, "edit", "800"));
    // Drops what the typing raised, such as setfocus and textchanged, so the count below covers
    // the click alone.
    w.seen.clear();
    ASSERT_TRUE(h::click(w, "btn"));
    const auto seen = w.userVisible();
    ASSERT_EQ(seen.size(), 2u) << w.dump();
    // The edit reports its end before the button reports the click, so a click handler finds the
    // edit's closing work already done.
    EXPECT_EQ(seen[0].type, "killfocus");
    EXPECT_EQ(seen[0].sender, "edit");
    EXPECT_EQ(seen[1].type, "click");
}

} // namespace
} // namespace velkaro::ui::test
