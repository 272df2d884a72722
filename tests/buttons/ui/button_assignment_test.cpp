// SPDX-License-Identifier: GPL-3.0-or-later
// Assigning a menu item to a key button of the current profile: the catalog lookup, the left-click
// guard, the shortcut and macro dialogs (scripted), and what is stored.

#include "buttons/ui/button_assignment.h"
#include "buttons/ui/button_labels.h"
#include "common/dialog_fixture.h"
#include "common/temp_folder.h"
#include "profiles/profile_defaults.h"
#include "support/map_text_lookup.h"
#include "texts/utf16.h"
#include "ui/controls.h"
#include "ui/list_control.h"
#include "ui/window_constants.h"

#include <cstring>

namespace velkaro::test {
namespace {

// The record starts zeroed, so the events past the count are zero, which the later comparison of
// the whole array builds on. The check is an EXPECT because ASSERT cannot be used in a function
// that returns a value.
MacroRecord macro(const char16_t* name, std::initializer_list<MacroEvent> events) {
    MacroRecord m{};
    EXPECT_TRUE(copyToField(m.name, name));
    m.eventCount = int32_t(events.size());
    int i = 0;
    for (const MacroEvent& e : events)
        m.events[i++] = e;
    return m;
}

// Runs the real settings and macro stores on a temporary folder, with a fake keyboard hook and a
// fixed layout, so the results depend neither on the user's files nor on the keyboard in use.
class AssignmentTest : public ProjectResourcesTest {
  protected:
    void SetUp() override {
        ProjectResourcesTest::SetUp();
        ASSERT_FALSE(folder_.path().empty());
        settings_.loadSettings(); // one default profile: left click on button 1 only
        macros_.loadMacros();     // no file: an empty list
        // The order counts: the tests below pick the macros by position, with Burst at 0, Reload
        // at 1 and Spray at 2.
        macros_.appendMacro(macro(u"Burst", {{0x04, 1, 10}, {0x04, 2, 1}}));
        macros_.appendMacro(macro(u"Reload", {{0x15, 1, 20}, {0x15, 2, 30}, {0x2C, 1, 1}}));
        macros_.appendMacro(macro(u"Spray", {}));
    }
    // Keys count from 0, so key 0 is button 1. True means that the function was assigned, false
    // that it was refused or cancelled.
    bool assign(int key, const char* item) {
        return assignButtonFunction(settings_, macros_, key, QString::fromLatin1(item), nullptr,
                                    &hook_.table(), us_.get());
    }
    // Returns a copy, so a button fetched earlier does not follow later changes.
    ButtonAssignment button(int key) const { return settings_.currentCopy().buttons[key]; }
    // Writes straight to the store, past the rules under test, and so can also prepare keys that
    // assign() refuses.
    void edit(int key, const std::function<void(ButtonAssignment&)>& f) {
        settings_.editCurrent([&](ProfileRecord& p) { f(p.buttons[key]); });
    }
    // Compares the raw bytes of the whole profile, so a stray write to a field that no check names
    // is caught as well.
    static bool sameBytes(const ProfileRecord& a, const ProfileRecord& b) {
        return std::memcmp(&a, &b, sizeof a) == 0;
    }

    // The folder must be declared before the stores: their initializers ask it for the data
    // folder, and it is destroyed after them.
    velkaro::testing::TempFolder folder_;
    MapTextLookup texts_;
    SettingsStore settings_{folder_.dataFolder(), texts_};
    MacroStore macros_{folder_.dataFolder(), texts_};
    FakeHookLibrary hook_;
    std::shared_ptr<const KeyboardLayout> us_ = fixedUsKeyboardLayout();
};

// An unknown item is no failure: it is assigned as code 1, the catalog's fallback.
TEST_F(AssignmentTest, PlainFunctionsComeFromTheCatalogIgnoringCase) {
    struct Case {
        const char* item;
        uint8_t code;
    };
    for (const Case c : {Case{"ms_2_copy", 33}, Case{"MS_2_Volume_Up", 69}, Case{"ms_2_button_off", 0},
                         Case{"ms_2_no_such_item", 1}}) {
        h::ModalScript none;
        EXPECT_TRUE(assign(3, c.item)) << c.item;
        EXPECT_EQ(button(3).function, c.code) << c.item;
        EXPECT_EQ(none.unscripted(), 0) << "no dialog opens for " << c.item;
    }
}

TEST_F(AssignmentTest, TheOnlyLeftClickOnButtonOneIsKept) {
    // The last two items would open a dialog of their own. The refusal has to come first, so
    // exactly one window, the warning, may appear.
    for (const char* item : {"ms_2_menu", "ms_2_button_off", "ms_2_shortcut", "ms_2_select_macro"}) {
        SCOPED_TRACE(item);
        const ProfileRecord before = settings_.currentCopy();
        h::ModalScript script;
        QString seen;
        script.then([&](ui::WindowBase& w) {
            seen = w.windowClassName() + ":" + w.findControl("warning")->text();
            h::click(w, "btn_ok");
        });
        EXPECT_FALSE(assign(0, item));
        EXPECT_EQ(seen, "MsgWnd:one_click_text"); // and no dialog of the item before or after it
        EXPECT_EQ(script.ran(), 1);
        EXPECT_EQ(script.unscripted(), 0);
        EXPECT_TRUE(sameBytes(settings_.currentCopy(), before));
    }
}

TEST_F(AssignmentTest, LeftClicksOnButtons17And18DoNotCount) {
    // Keys 16 and 17 are buttons 17 and 18. Key 15, used further down, is button 16, the last one
    // whose left click counts.
    edit(16, [](ButtonAssignment& b) { b.function = 1; });
    edit(17, [](ButtonAssignment& b) { b.function = 1; });
    h::ModalScript script;
    script.thenClick("btn_ok");
    EXPECT_FALSE(assign(0, "ms_2_menu"));
    EXPECT_EQ(button(0).function, 1);
    EXPECT_EQ(script.ran(), 1);

    // With a second left click among 1 to 16, button 1 may change.
    edit(15, [](ButtonAssignment& b) { b.function = 1; });
    EXPECT_TRUE(assign(0, "ms_2_menu"));
    // The change is stored because button 16 still has a left click; 2 is the code of the menu
    // function.
    EXPECT_EQ(button(0).function, 2);
}

TEST_F(AssignmentTest, AShortcutWithNothingInItKeepsTheOldFunction) {
    edit(2, [](ButtonAssignment& b) {
        b.shortcutKey = 0x33; // bytes left from an earlier shortcut
        b.shortcutKeyTail[1] = 0x44;
        b.shortcutModifiers = 0x02;
    });
    h::ModalScript script;
    QString shownKey;
    script.then([&](ui::WindowBase& w) {
        shownKey = w.find<ui::Edit>("edit_key")->text();
        // Box n stands for bit n - 1 of the modifiers, so the stored 0x02 ticks box 2 alone.
        for (int n = 1; n <= 4; ++n)
            EXPECT_EQ(w.find<ui::CheckBox>(QStringLiteral("check_flag_%1").arg(n))->isChecked(), n == 2) << n;
        h::click(w, "check_flag_2"); // unticks Shift: nothing left
        h::click(w, "btn_ok");
    });
    // Refused, yet not without effect: the button keeps function 3 while its leftover shortcut
    // bytes end up cleared.
    EXPECT_FALSE(assign(2, "ms_2_shortcut"));
    EXPECT_EQ(shownKey, ""); // the old key was cleared before the dialog opened
    const ButtonAssignment b = button(2);
    EXPECT_EQ(b.function, 3);
    EXPECT_EQ(b.shortcutKey, 0);
    EXPECT_EQ(b.shortcutKeyTail[1], 0);
    EXPECT_EQ(b.shortcutModifiers, 0);
}

// A modifier is enough for a valid shortcut, so a key code of 0 must not be taken for an empty
// one.
TEST_F(AssignmentTest, CtrlAloneIsAShortcutWithKeyCodeZero) {
    h::ModalScript script;
    script.then([](ui::WindowBase& w) {
        h::click(w, "check_flag_1");
        h::click(w, "btn_ok");
    });
    EXPECT_TRUE(assign(4, "ms_2_shortcut"));
    const ButtonAssignment b = button(4);
    EXPECT_EQ(b.function, 16);
    EXPECT_EQ(b.shortcutModifiers, 0x01);
    EXPECT_EQ(b.shortcutKey, 0);
}

TEST_F(AssignmentTest, ACapturedShortcutIsStoredAndAShortcutButtonOpensWithItsOwn) {
    h::ModalScript script;
    script.then([&](ui::WindowBase& w) {
        h::click(w, "check_flag_1");
        h::click(w, "check_flag_3");
        ASSERT_TRUE(h::focus(w, "edit_key"));
        // The hook reports the Windows virtual key 0x70, while the button stores the USB usage
        // code of F1, 0x3A.
        EXPECT_TRUE(hook_.key(0x70, false)); // F1
        h::processEvents();
        h::click(w, "btn_ok");
    });
    EXPECT_TRUE(assign(5, "ms_2_shortcut"));
    EXPECT_EQ(button(5).function, 16);
    // Boxes 1 and 3 give 0x01 + 0x04 = 0x05.
    EXPECT_EQ(button(5).shortcutModifiers, 0x05);
    EXPECT_EQ(button(5).shortcutKey, 0x3A);

    // Opened again, the dialog starts from the button's own shortcut; the key alone is a shortcut.
    h::ModalScript again;
    QString shownKey;
    again.then([&](ui::WindowBase& w) {
        shownKey = w.find<ui::Edit>("edit_key")->text();
        // A click toggles, so these two clear the boxes just if the dialog opened with 0x05
        // ticked. Had it opened empty, the modifiers would end as 0x05 and not 0.
        h::click(w, "check_flag_1");
        h::click(w, "check_flag_3");
        h::click(w, "btn_ok");
    });
    EXPECT_TRUE(assign(5, "ms_2_shortcut"));
    EXPECT_EQ(shownKey, ui::ResourceManager::instance().text("key_F1"));
    EXPECT_EQ(button(5).function, 16);
    EXPECT_EQ(button(5).shortcutModifiers, 0);
    EXPECT_EQ(button(5).shortcutKey, 0x3A);
}

// The counterpart of the case with function 3: here the button already is a shortcut, so clearing
// its bytes would leave function 16 with nothing to send.
TEST_F(AssignmentTest, EmptyingAShortcutButtonsShortcutKeepsItsOldShortcut) {
    edit(4, [](ButtonAssignment& b) {
        b.function = 16;
        b.shortcutModifiers = 0x01; // Ctrl alone
    });
    h::ModalScript script;
    script.then([](ui::WindowBase& w) {
        h::click(w, "check_flag_1");
        h::click(w, "btn_ok");
    });
    EXPECT_FALSE(assign(4, "ms_2_shortcut"));
    // What the button shows and what the mouse holds stay the same.
    EXPECT_EQ(button(4).function, 16);
    EXPECT_EQ(button(4).shortcutModifiers, 0x01);
}

// The old key of a button that is no shortcut is cleared before the dialog opens, and cancelling
// does not bring it back. The function stays at 6.
TEST_F(AssignmentTest, CancellingTheShortcutDialogChangesOnlyTheClearedKeyBytes) {
    edit(3, [](ButtonAssignment& b) { b.shortcutKey = 0x20; });
    h::ModalScript script;
    script.thenClick("btn_exit");
    EXPECT_FALSE(assign(3, "ms_2_shortcut"));
    EXPECT_EQ(button(3).function, 6);
    EXPECT_EQ(button(3).shortcutKey, 0);
}

TEST_F(AssignmentTest, AChosenMacroIsCopiedIntoTheButton) {
    h::ModalScript script;
    script.then([](ui::WindowBase& w) {
        // The button holds no macro yet, so nothing is selected when the dialog opens.
        EXPECT_EQ(w.find<ui::List>("list_macro")->currentSelection(), -1);
        ASSERT_TRUE(h::selectListItem(w, "list_macro", 1));
        h::click(w, "repeat_2");
        h::click(w, "btn_ok");
    });
    EXPECT_TRUE(assign(1, "ms_2_select_macro"));
    const ButtonAssignment b = button(1);
    EXPECT_EQ(b.function, 17);
    EXPECT_EQ(fieldText(b.macroName), u"Reload");
    EXPECT_EQ(b.macroIndex, 1);
    // The repeat choices count from 1 in the control names and from 0 in the button, so repeat_2
    // is stored as 1.
    EXPECT_EQ(b.macroRepeatMode, 1);
    EXPECT_EQ(b.macroLoopCount, 1);
    EXPECT_EQ(b.macroEventCount, 3);
    // Compares the full array and not just the three events in use, so events left from an earlier
    // macro would be noticed.
    EXPECT_EQ(std::memcmp(b.macroEvents, macros_.macroAt(1)->events, sizeof b.macroEvents), 0);

    // Its label: the assign text directly followed by the name.
    LayoutWindow main(QStringLiteral("main.xml"));
    ASSERT_TRUE(main.create(nullptr, {}, ui::WS_POPUP, 0, 0, 0));
    // Key 1 is drawn on the control named ms_2_btn_key_2, again because keys count from 0 and the
    // controls from 1.
    labelButton(main.manager(), 1, settings_.currentCopy(), *us_);
    EXPECT_EQ(main.findControl("ms_2_btn_key_2")->text(),
              ui::ResourceManager::instance().text("assign_macro_text") + "Reload");
}

TEST_F(AssignmentTest, AMacroButtonReopensOnItsMacroEvenWhenTheListMoved) {
    h::ModalScript first;
    first.then([](ui::WindowBase& w) {
        h::selectListItem(w, "list_macro", 1);
        h::typeInto(w, "edit_loop_time", "7");
        h::click(w, "btn_ok");
    });
    ASSERT_TRUE(assign(2, "ms_2_select_macro"));
    // The editor removed the first macro: the stored position 1 now holds "Spray".
    ASSERT_TRUE(macros_.removeMacro(0));
    // Starts at -2 because -1 already means that nothing is selected; a script that did not run
    // cannot pass for a result.
    int preselected = -2;
    QString loop;
    h::ModalScript reopen;
    reopen.then([&](ui::WindowBase& w) {
        preselected = w.find<ui::List>("list_macro")->currentSelection();
        loop = w.find<ui::Edit>("edit_loop_time")->text();
        h::click(w, "btn_cancel");
    });
    EXPECT_FALSE(assign(2, "ms_2_select_macro"));
    EXPECT_EQ(preselected, 0); // "Reload", found by its name
    EXPECT_EQ(loop, "7");
    // Reload now sits at position 0 while the button still says 1. The stored position may be out
    // of date, and the name decides.
    EXPECT_EQ(button(2).macroIndex, 1); // cancelled: nothing changed

    // A macro of that name no longer exists: nothing is preselected.
    ASSERT_TRUE(macros_.removeMacro(0));
    // With Reload gone just Spray is left. The lookup answers -1 and does not fall back to a
    // position.
    EXPECT_EQ(macroPreselection(button(2), macros_), -1);
}

TEST_F(AssignmentTest, NoMacroChosenOrCancelledChangesNothing) {
    for (const char* last : {"btn_ok", "btn_cancel", "btn_exit"}) {
        SCOPED_TRACE(last);
        const ProfileRecord before = settings_.currentCopy();
        h::ModalScript script;
        script.then([&](ui::WindowBase& w) {
            // OK is pressed with nothing selected, the other two after a macro was selected, so
            // they also show that a selection is thrown away on cancel.
            if (std::string(last) != "btn_ok") h::selectListItem(w, "list_macro", 0);
            h::click(w, last);
        });
        EXPECT_FALSE(assign(6, "ms_2_select_macro"));
        EXPECT_TRUE(sameBytes(settings_.currentCopy(), before));
    }
}

TEST_F(AssignmentTest, KeysOutsideTheAssignableTwelveAreRefused) {
    h::ModalScript none;
    // Valid keys are 0 to 11; -1 and 12 lie just outside. Key 17 has a place in the profile, as an
    // earlier test uses it, but cannot be assigned.
    for (int key : {-1, 12, 17}) {
        const ProfileRecord before = settings_.currentCopy();
        EXPECT_FALSE(assign(key, "ms_2_copy")) << key;
        EXPECT_TRUE(sameBytes(settings_.currentCopy(), before));
    }
    // The refusal is silent: neither a warning nor another dialog opened for these keys.
    EXPECT_EQ(none.unscripted(), 0);
}

} // namespace
} // namespace velkaro::test
