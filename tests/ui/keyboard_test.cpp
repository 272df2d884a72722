// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard and the screen reader: Tab order, the keys of buttons, option groups, menus and
// dialogs, and the roles, states and events a screen reader gets.

#include "platform/window_messages.h"
#include "ui/control_widgets.h"
#include "ui/controls.h"
#include "ui/list_control.h"
#include "ui/menu_window.h"
#include "ui/msg_wnd.h"
#include "ui/window_constants.h"
#include "ui_fixture.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>

#include <memory>

namespace velkaro::ui::test {
namespace {

namespace h = velkaro::ui::testing;

// Sends key presses to controls, menus and message boxes, and checks the focus, the notifications
// and the accessibility data that result. Three fixtures divide the work: one drives controls in
// an ordinary window, one a host window that opens menus and collects the commands they send back,
// and one modal boxes through scripts. Their helpers put the focus where a key press needs it, and
// most of them process events before returning. The tests then read control state, recorded
// notifications or Qt's accessible interfaces. Steps inside a test build on each other, so the
// order of the key presses matters.
QAccessibleInterface* accessible(Control* c) {
    return c ? QAccessible::queryAccessibleInterface(c->widget()) : nullptr;
}

class KeyboardTest : public WindowTest {
  protected:
    // The key where the keyboard has moved the focus to c.
    void key(Control* c, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // The window is made active before the focus is set, because Qt gives a widget the real
        // keyboard focus only in the active window.
        QApplication::setActiveWindow(c->widget()->window());
        // The reason for the focus is part of the test: Return presses a button reached by Tab,
        // but goes to the default button when the focus came from the mouse.
        c->widget()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(c->widget(), Qt::Key(key), mods);
        h::processEvents();
    }
    // Looks in window_, so it may be called only after a test has opened its window.
    template <class T> T* find(const char* name) { return window_->find<T>(QString::fromLatin1(name)); }
};

// Holds the awkward cases on purpose: a floating button written first but drawn at the right, a
// hidden option in the middle of a group, an option without a group, a disabled button, and a
// default button that is not the first one.
const std::string kKeyboardControls = R"(<Window size="400,300"><VerticalLayout name="root">
    <HorizontalLayout>
      <Button name="b_float" float="true" pos="300,0,40,20" text="F"/>
      <Label name="l" text="label"/>
      <Button name="b_first" text="First"/>
    </HorizontalLayout>
    <CheckBox name="c_section" style="chevron" text="Section" selected="true"/>
    <HorizontalLayout>
      <Option name="o_1" group="g" text="One" selected="true"/>
      <Option name="o_2" group="g" text="Two"/>
      <Option name="o_hidden" group="g" text="Hidden" visible="false"/>
      <Option name="o_3" group="g" text="Three"/>
      <Option name="o_alone" text="Toggle"/>
    </HorizontalLayout>
    <CheckBox name="c_tick" text="Tick"/>
    <Slider name="s" min="0" max="10" value="5"/>
    <Edit name="e"/>
    <Button name="b_disabled" text="Off" enabled="false"/>
    <Progress name="p" min="0" max="100" value="40"/>
    <Button name="b_last" text="Last" default="true"/>
    <List name="list"><ListItem text="Row one"/><ListItem text="Row two"/></List>
  </VerticalLayout></Window>)";

TEST_F(KeyboardTest, TabVisitsEveryControlInReadingOrderAndWraps) {
    auto& w = open(kKeyboardControls);
    // Document order: the floating button comes where the layout has it, not where it is drawn.
    const std::vector<QString> expected = {"b_float", "b_first", "c_section", "o_1", "o_2",    "o_3",
                                           "o_alone", "c_tick",  "s",         "e",   "b_last", "list"};
    QWidget* start = w.findControl("b_float")->widget();
    std::vector<QString> order;
    QWidget* at = start;
    do {
        // Qt's focus chain also contains widgets that are hidden, disabled or not reachable by
        // Tab, so those are filtered out here. isVisibleTo asks about visibility relative to the
        // window and does not depend on the window itself being on screen.
        if ((at->focusPolicy() & Qt::TabFocus) && at->isVisibleTo(w.nativeWindow()) && at->isEnabled() &&
            at != w.nativeWindow())
            order.push_back(at->objectName());
        // The chain is a ring, so the walk ends when it is back at its start. The limit of 40
        // names stops it should the ring never return there.
        at = at->nextInFocusChain();
    } while (at != start && order.size() < 40);
    // The hidden option, the disabled button, the label and the progress bar are absent from the
    // expected list, because Tab must pass over them.
    EXPECT_EQ(order, expected);
    EXPECT_FALSE(w.nativeWindow()->focusPolicy() & Qt::TabFocus); // the window itself is no stop
}

TEST_F(KeyboardTest, AScrollingColumnShowsTheControlTheKeyboardMovedTo) {
    std::string xml = R"(<Window size="300,200"><VerticalLayout name="root">
        <Button name="above" text="Above" height="30"/>
        <VerticalLayout name="column" scroll="true">)";
    // Twelve buttons of 40 need at least 480 pixels in a window 200 high, so the last ones cannot
    // be visible without scrolling.
    for (int i = 1; i <= 12; ++i)
        xml +=
            "<Button name=\"b_" + std::to_string(i) + "\" text=\"" + std::to_string(i) + "\" height=\"40\"/>";
    xml += "</VerticalLayout></VerticalLayout></Window>";
    auto& w = open(xml);
    auto* column = w.find<Container>("column");
    // Requires the whole button to lie inside the column. A control that is only partly scrolled
    // into view does not count as shown.
    auto shown = [&](const char* name) {
        QWidget* b = w.findControl(name)->widget();
        const QRect r(b->mapTo(column->widget(), QPoint(0, 0)), b->size());
        return column->widget()->rect().contains(r);
    };
    ASSERT_FALSE(shown("b_12"));
    QApplication::setActiveWindow(w.nativeWindow());
    // Shift+Tab from the control above the column wraps to the column's last button.
    w.findControl("above")->widget()->setFocus(Qt::TabFocusReason);
    // Focus moves backwards past the start of the chain to its last member, b_12, and the column
    // must follow down to its end.
    QTest::keyClick(w.findControl("above")->widget(), Qt::Key_Backtab);
    h::processEvents();
    ASSERT_TRUE(w.findControl("b_12")->widget()->hasFocus());
    EXPECT_TRUE(shown("b_12"));
    EXPECT_FALSE(shown("b_1"));
    // The first Tab leaves the column at its end and wraps to "above"; the second enters it again
    // at b_1. The column now has to scroll back up.
    QTest::keyClick(w.findControl("b_12")->widget(), Qt::Key_Tab); // on to "above", outside
    QTest::keyClick(w.findControl("above")->widget(), Qt::Key_Tab);
    h::processEvents();
    ASSERT_TRUE(w.findControl("b_1")->widget()->hasFocus());
    EXPECT_TRUE(shown("b_1"));
}

TEST_F(KeyboardTest, ArrowsMoveTheChoiceThroughTheGroupSkippingHiddenOptions) {
    auto& w = open(kKeyboardControls);
    auto* one = find<Option>("o_1");
    auto* two = find<Option>("o_2");
    auto* three = find<Option>("o_3");
    struct Step {
        int key;
        Option* selected;
    };
    Control* from = one;
    // Starting from o_1, Right gives o_2, Down passes the hidden option to o_3, Right wraps to
    // o_1, Left wraps back to o_3 and Up returns to o_2. Left and Up act alike, as do Right and
    // Down.
    for (const Step s : {Step{Qt::Key_Right, two}, Step{Qt::Key_Down, three}, Step{Qt::Key_Right, one},
                         Step{Qt::Key_Left, three}, Step{Qt::Key_Up, two}}) {
        // Cleared before each key so the counts below belong to a single step.
        w.seen.clear();
        key(from, s.key);
        EXPECT_TRUE(s.selected->isSelected()) << s.selected->name().toStdString();
        for (Option* o : {one, two, three})
            EXPECT_EQ(o->isSelected(), o == s.selected);
        // As a click of the user: "selectchanged" then "click" from the option chosen.
        ASSERT_EQ(w.of("selectchanged").size(), 1u) << w.dump();
        EXPECT_EQ(w.of("selectchanged")[0].sender, s.selected->name());
        EXPECT_EQ(w.of("click").size(), 1u);
        // The next key goes to the option just chosen, since the choice is moved from the option
        // that has the focus.
        from = s.selected;
    }
    EXPECT_FALSE(find<Option>("o_hidden")->isSelected());
}

TEST_F(KeyboardTest, SpaceAndReturnPressButtonsAndSpaceTicks) {
    auto& w = open(kKeyboardControls);
    key(find<Button>("b_first"), Qt::Key_Space);
    key(find<Button>("b_first"), Qt::Key_Return);
    // One click for Space and one for Return: a button focused by the keyboard answers both keys.
    EXPECT_EQ(w.of("click").size(), 2u) << w.dump();
    w.seen.clear();
    auto* section = find<CheckBox>("c_section");
    key(section, Qt::Key_Space);
    // The section starts with selected="true", so a single Space clears it.
    EXPECT_FALSE(section->isChecked());
    EXPECT_EQ(w.of("checkclick").size(), 1u);
    // After a click Return is the default button's, not the clicked one's.
    w.seen.clear();
    auto* first = find<Button>("b_first");
    QApplication::setActiveWindow(w.nativeWindow());
    // Set directly instead of through key(), which would give the Tab reason and let Return press
    // b_first itself.
    first->widget()->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(first->widget(), Qt::Key_Return);
    h::processEvents();
    ASSERT_EQ(w.of("click").size(), 1u) << w.dump();
    EXPECT_EQ(w.of("click")[0].sender, "b_last");
    // Return on a check box belongs to the window: it presses the default button.
    w.seen.clear();
    key(find<CheckBox>("c_tick"), Qt::Key_Return);
    // The tick stays off, which shows that the check box did not also use the key that pressed the
    // default button.
    EXPECT_FALSE(find<CheckBox>("c_tick")->isChecked());
    ASSERT_EQ(w.of("click").size(), 1u) << w.dump();
    EXPECT_EQ(w.of("click")[0].sender, "b_last");
    // The slider moves with the arrows and the page keys, as the user's drag does.
    w.seen.clear();
    auto* slider = find<Slider>("s");
    key(slider, Qt::Key_Right);
    key(slider, Qt::Key_PageDown);
    // The slider starts at 5 and Right takes it to 6. The result must then be lower than 6,
    // whatever the size of a page step, which also shows that PageDown lowers the value.
    EXPECT_LT(slider->value(), 6);
    // One notification per key press; moves by keyboard are reported, unlike changes made from
    // code elsewhere in these tests.
    EXPECT_EQ(w.of("valuechanged").size(), 2u);
}

TEST_F(KeyboardTest, RolesAndStatesOfTheDrawnControls) {
    open(kKeyboardControls);
    struct Case {
        const char* name;
        QAccessible::Role role;
        bool checkable, checked, expandable, expanded;
    };
    // The role follows the use and not the class. An Option in a group is a radio button, but
    // o_alone, without a group, is a button that can be checked. A chevron CheckBox is a button
    // whose expanded state follows its checked state.
    for (const Case c : {Case{"b_first", QAccessible::Button, false, false, false, false},
                         Case{"o_1", QAccessible::RadioButton, true, true, false, false},
                         Case{"o_2", QAccessible::RadioButton, true, false, false, false},
                         Case{"o_alone", QAccessible::Button, true, false, false, false},
                         Case{"c_tick", QAccessible::CheckBox, true, false, false, false},
                         Case{"c_section", QAccessible::Button, true, true, true, true}}) {
        // The interface is asserted before use, because a control without one would yield null and
        // the checks below dereference it.
        QAccessibleInterface* a = accessible(window_->findControl(c.name));
        ASSERT_NE(a, nullptr) << c.name;
        EXPECT_EQ(a->role(), c.role) << c.name;
        // The states are one-bit fields, so they are converted to bool before being compared and
        // printed.
        EXPECT_EQ(bool(a->state().checkable), c.checkable) << c.name;
        EXPECT_EQ(bool(a->state().checked), c.checked) << c.name;
        EXPECT_EQ(bool(a->state().expandable), c.expandable) << c.name;
        EXPECT_EQ(bool(a->state().expanded), c.expanded) << c.name;
    }
    EXPECT_TRUE(accessible(window_->findControl("b_last"))->state().defaultButton);
    QAccessibleInterface* progress = accessible(window_->findControl("p"));
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->role(), QAccessible::ProgressBar);
    ASSERT_NE(progress->valueInterface(), nullptr);
    EXPECT_EQ(progress->valueInterface()->currentValue().toInt(), 40);
    EXPECT_EQ(progress->valueInterface()->maximumValue().toInt(), 100);
    auto* list = find<List>("list");
    // Selects the second row, index 1, so that the row states below have one selected and one
    // unselected case.
    ASSERT_TRUE(list->selectItem(1));
    EXPECT_EQ(accessible(list)->role(), QAccessible::List);
    QAccessibleInterface* row = accessible(list->itemAt(1));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->role(), QAccessible::ListItem);
    EXPECT_EQ(row->text(QAccessible::Name), "Row two");
    EXPECT_TRUE(row->state().selected);
    EXPECT_FALSE(accessible(list->itemAt(0))->state().selected);
    // A top-level window is a frame; the test window has no parent and is no tool window.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(window_->nativeWindow())->role(), QAccessible::Window);
}

// ---- menus ----

const std::string kKeyMenu = R"(<Menu width="180">
    <MenuGroup text="Mouse">
      <MenuItem name="ms_2_click" text="Left click"/>
      <MenuItem name="ms_2_menu" text="Right click"/>
      <MenuItem name="hidden_one" text="Hidden" visible="false"/>
    </MenuGroup>
    <MenuSeparator/>
    <MenuItem name="more" text="More"><MenuItem name="ms_2_volume_up" text="Volume up"/>
      <MenuItem name="ms_2_volume_down" text="Volume down"/></MenuItem>
    <MenuItem name="ms_2_rest" text="Rest"/>
    <MenuItem name="Exit" text="Exit" enabled="false"/>
  </Menu>)";

// Stands in for a window that owns a menu: it opens the menu from a button's click and keeps the
// names of the commands that come back as messages.
class KeyMenuHost : public RecordingWindow {
  public:
    KeyMenuHost() : RecordingWindow("test.xml") {}
    intptr_t HandleCustomMessage(uint32_t msg, uintptr_t w, intptr_t l, bool& handled) override {
        if (msg == WM_MENU_COMMAND) {
            // The message carries a pointer to a command record in its first parameter. The name
            // is copied out before the record is released, since the record may not be used
            // afterwards.
            auto* record = reinterpret_cast<MenuCommand*>(w);
            if (record) commands.push_back(record->name);
            manager().releaseObject(record);
            // Marks the message as dealt with and returns without calling the base class, which
            // would otherwise be given a pointer to a released record.
            handled = true;
            return 0;
        }
        return RecordingWindow::HandleCustomMessage(msg, w, l, handled);
    }
    // The menu is opened while the click is still being delivered, so the menu can tell whether a
    // key or the pointer caused it. The notification then goes on to the base class for recording.
    void Notify(Notification& n) override {
        // The button opens the menu, as the page's key buttons do.
        if (n.type == QLatin1String("click") && n.sender && n.sender->name() == QLatin1String("b"))
            menu = MenuWindow::open(manager(), "menu.xml", QPoint(0, 0));
        RecordingWindow::Notify(n);
    }
    std::vector<QString> commands;
    // Owns the open menu. Assigning a new one or calling reset destroys the old one.
    std::unique_ptr<MenuWindow> menu;
};

class MenuKeysTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Comes first because Qt needs its application object before a widget can be created.
        h::application();
        res_.write("test.xml", R"(<Window size="200,100"><VerticalLayout name="root">
            <Button name="b" text="Key" opensmenu="true"/></VerticalLayout></Window>)");
        res_.write("menu.xml", kKeyMenu);
        ASSERT_TRUE(host_.create(nullptr, {}, WS_POPUP | WS_VISIBLE, 0, 0, 0));
        h::processEvents();
    }
    // Releases the menu while its host window and the host's manager still exist.
    void TearDown() override { host_.menu.reset(); }
    // A negative row means nothing is highlighted and gives an empty name. Otherwise the number is
    // an index into rows().
    static QString highlighted(const MenuWindow& m) {
        const int row = m.highlightedRow();
        return row < 0 ? QString() : m.rows()[static_cast<size_t>(row)].name;
    }
    // Sends a real key, a typed text, or both. With key 0 only the text is sent, as a key event
    // without a key code, so letter search is tested on the text and not on the code.
    static void press(MenuWindow& m, int key, const QString& text = {}) {
        if (key != 0) QTest::keyClick(m.widget(), Qt::Key(key), Qt::NoModifier);
        if (!text.isEmpty()) {
            QKeyEvent e(QEvent::KeyPress, 0, Qt::NoModifier, text);
            QCoreApplication::sendEvent(m.widget(), &e);
        }
        h::processEvents();
    }
    TempResources res_;
    KeyMenuHost host_;
};

TEST_F(MenuKeysTest, OpenedFromTheKeyboardTheFirstItemIsChosenFromThePointerNone) {
    Control* b = host_.findControl("b");
    for (int key : {int(Qt::Key_Space), int(Qt::Key_Return), int(Qt::Key_Menu)}) {
        // The old menu is dropped before each key, so a menu found afterwards must have been
        // opened by that key and not by the one before.
        host_.menu.reset();
        QApplication::setActiveWindow(host_.nativeWindow());
        // Focus goes back to the button on each pass, since the menu of the previous pass may have
        // taken it.
        b->widget()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(b->widget(), Qt::Key(key));
        h::processEvents();
        ASSERT_NE(host_.menu, nullptr) << key;
        EXPECT_EQ(highlighted(*host_.menu), "ms_2_click") << key;
    }
    host_.menu.reset();
    static_cast<Button*>(b)->activate(); // the pointer's click
    ASSERT_NE(host_.menu, nullptr);
    // A menu opened by the pointer starts without a highlight, so no row looks chosen before the
    // user has moved.
    EXPECT_EQ(highlighted(*host_.menu), QString());
    press(*host_.menu, Qt::Key_Down); // the tray menu answers the same keys once open
    EXPECT_EQ(highlighted(*host_.menu), "ms_2_click");
}

TEST_F(MenuKeysTest, UpDownWrapHomeEndAndLettersSkipWhatCannotBeChosen) {
    auto menu = MenuWindow::open(host_.manager(), "menu.xml", QPoint(0, 0));
    ASSERT_NE(menu, nullptr);
    struct Step {
        int key;
        const char* text;
        const char* expected;
    };
    const Step steps[] = {
        {Qt::Key_Up, "", "ms_2_rest"},    // from nothing, Up wraps to the last enabled item
        {Qt::Key_Down, "", "ms_2_click"}, // past the disabled "Exit", the header and wraps
        {Qt::Key_Down, "", "ms_2_menu"},
        {Qt::Key_Down, "", "more"}, // the hidden item and the separator are skipped
        {Qt::Key_End, "", "ms_2_rest"},
        {Qt::Key_Home, "", "ms_2_click"},
        {0, "r", "ms_2_menu"}, // "Right click", the next item whose text starts with r
        {0, "R", "ms_2_rest"}, // letters in any case, on from the highlighted row
        {0, "x", "ms_2_rest"}, // no item starts with x: nothing moves
    };
    // The steps share one menu, and each starts from the row the previous one left. For example,
    // "r" goes from "Left click" to "Right click", and "R" goes on from there to "Rest", passing
    // "More".
    for (const Step& s : steps) {
        press(*menu, s.key, QString::fromLatin1(s.text));
        EXPECT_EQ(highlighted(*menu), s.expected) << s.key << s.text;
    }
    // Moving the highlight, or typing a letter that matches nothing, must not close the menu.
    EXPECT_TRUE(menu->isOpen());
}

TEST_F(MenuKeysTest, RightOpensASubmenuLeftAndEscapeCloseItFirstReturnChooses) {
    auto menu = MenuWindow::open(host_.manager(), "menu.xml", QPoint(0, 0));
    ASSERT_NE(menu, nullptr);
    // Home highlights "Left click"; the two Downs pass "Right click" and reach "More", the item
    // that has a submenu.
    press(*menu, Qt::Key_Home);
    press(*menu, Qt::Key_Down);
    press(*menu, Qt::Key_Down);
    ASSERT_EQ(highlighted(*menu), "more");
    press(*menu, Qt::Key_Right);
    ASSERT_NE(menu->submenu(), nullptr);
    // A submenu opened by key has its first item highlighted at once, so Return or Space could
    // choose without another arrow key.
    EXPECT_EQ(highlighted(*menu->submenu()), "ms_2_volume_up");
    press(*menu->submenu(), Qt::Key_Left);
    // Left closes only the submenu: its pointer is null, while the parent stays open with "More"
    // still highlighted.
    EXPECT_EQ(menu->submenu(), nullptr);
    EXPECT_TRUE(menu->isOpen());
    EXPECT_EQ(highlighted(*menu), "more");
    press(*menu, Qt::Key_Return); // Return on a submenu's item opens it too
    ASSERT_NE(menu->submenu(), nullptr);
    press(*menu->submenu(), Qt::Key_Escape);
    EXPECT_EQ(menu->submenu(), nullptr);
    EXPECT_TRUE(menu->isOpen());
    press(*menu, Qt::Key_Right);
    // The submenu opens on "Volume up", so one Down reaches "Volume down", and Space then chooses
    // it.
    press(*menu->submenu(), Qt::Key_Down);
    press(*menu->submenu(), Qt::Key_Space);
    // Choosing in a submenu closes the parent menu as well, whereas Left and Escape close one
    // level only.
    EXPECT_FALSE(menu->isOpen());
    h::processEvents();
    // Read after events have run. One name shows that opening and leaving the submenu twice sent
    // no command.
    EXPECT_EQ(host_.commands, (std::vector<QString>{"ms_2_volume_down"}));
    // Escape at the top closes the menu and chooses nothing.
    auto again = MenuWindow::open(host_.manager(), "menu.xml", QPoint(0, 0));
    press(*again, Qt::Key_Down);
    press(*again, Qt::Key_Escape);
    EXPECT_FALSE(again->isOpen());
    h::processEvents();
    // The count is still 1, left from the choice above, so Escape added nothing.
    EXPECT_EQ(host_.commands.size(), 1u);
}

TEST_F(MenuKeysTest, TheHighlightedRowIsTheScreenReadersFocus) {
    auto menu = MenuWindow::open(host_.manager(), "menu.xml", QPoint(0, 0));
    ASSERT_NE(menu, nullptr);
    QAccessibleInterface* popup = QAccessible::queryAccessibleInterface(menu->widget());
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->role(), QAccessible::PopupMenu);
    // Null is the proper answer here: an open menu without a highlight reports no focused row.
    EXPECT_EQ(popup->focusChild(), nullptr); // nothing highlighted yet
    for (const char* expected : {"Left click", "Right click", "More"}) {
        press(*menu, Qt::Key_Down);
        // Asked for anew after each key, because the focused child changes with the highlighted
        // row.
        QAccessibleInterface* row = popup->focusChild();
        ASSERT_NE(row, nullptr) << expected;
        EXPECT_EQ(row->text(QAccessible::Name), expected);
        EXPECT_EQ(row->role(), QAccessible::MenuItem);
        EXPECT_TRUE(row->state().focused);
        // Only the highlighted row is focused.
        int focused = 0;
        for (int i = 0; i < popup->childCount(); ++i)
            focused += popup->child(i)->state().focused ? 1 : 0;
        // Counting over the children catches an earlier row that kept its focused state when the
        // highlight moved on.
        EXPECT_EQ(focused, 1);
    }
    // The loop ends on "More", the row with a submenu, so this is the one that must announce a
    // popup.
    EXPECT_TRUE(popup->focusChild()->state().hasPopup);
}

// ---- dialogs ----

class DialogKeysTest : public ProjectResourcesTest {
  protected:
    static void press(WindowBase& w, int key) {
        QApplication::setActiveWindow(w.nativeWindow());
        QWidget* target = QApplication::focusWidget();
        // The application's focus may be empty or lie in another window. The box's own remembered
        // focus widget is used then, and the window itself if it has none.
        if (!target || target->window() != w.nativeWindow()) target = w.nativeWindow()->focusWidget();
        QTest::keyClick(target ? target : w.nativeWindow(), Qt::Key(key));
    }
};

TEST_F(DialogKeysTest, ReturnConfirmsEscapeCancelsTabMovesBetweenTheButtons) {
    struct Case {
        std::vector<int> keys;
        bool informOnly;
        int code;
    };
    // Return confirms with code 1 and Escape gives 0, also for a box that only informs. Tab twice
    // goes from OK to Cancel and back to OK, so the Return that follows gives 1.
    for (const Case& c : {Case{{Qt::Key_Return}, false, 1}, Case{{Qt::Key_Escape}, false, 0},
                          Case{{Qt::Key_Escape}, true, 0}, Case{{Qt::Key_Return}, true, 1},
                          // Shift+Tab to Cancel, then Return presses the button with the focus.
                          Case{{Qt::Key_Backtab, Qt::Key_Return}, false, 0},
                          Case{{Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Return}, false, 1}}) {
        h::ModalScript script;
        QString focusedAtStart;
        // The script is set before the box is run, because run and inform do not return until the
        // box has closed. The keys must therefore be pressed from inside the callback.
        script.then([&](WindowBase& box) {
            // Read before the first key, since the Tab cases move the focus.
            if (QWidget* f = box.nativeWindow()->focusWidget()) focusedAtStart = f->objectName();
            for (int k : c.keys)
                press(box, k);
        });
        const int code = c.informOnly ? CMsgWnd::inform(nullptr, "warning_title_text", "one_click_text")
                                      : CMsgWnd::run(nullptr, "warning_title_text", "restore_text");
        EXPECT_EQ(code, c.code) << c.keys.size() << " keys, inform " << c.informOnly;
        EXPECT_EQ(focusedAtStart, "btn_ok"); // the box starts on its default button
        EXPECT_EQ(script.unscripted(), 0);
    }
}

TEST_F(DialogKeysTest, TheBoxIsADialogToAScreenReader) {
    h::ModalScript script;
    QAccessible::Role role = QAccessible::NoRole;
    script.then([&](WindowBase& box) {
        // Queried while the box is open and kept in a variable outside the callback, because the
        // window cannot be asked once run has returned.
        role = QAccessible::queryAccessibleInterface(box.nativeWindow())->role();
        // Ends the modal run. Without it the call below would go on waiting for an answer.
        box.close(0);
    });
    CMsgWnd::run(nullptr, "warning_title_text", "restore_text");
    EXPECT_EQ(role, QAccessible::Dialog);
}

} // namespace
} // namespace velkaro::ui::test
