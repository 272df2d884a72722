// SPDX-License-Identifier: GPL-3.0-or-later
// The shortcut dialog on its real layout, with a stand-in hook library that posts WM_HOOK_INPUT:
// the boxes and key it opens with, capture while the key field has the focus, and the hook's life.

#include "buttons/ui/shortcut_wnd.h"
#include "common/dialog_fixture.h"
#include "keys/active_keyboard_layout.h"
#include "ui/controls.h"
#include "ui/window_constants.h"

#include <QLineEdit>
#include <QTest>

#include <cstdlib>

namespace velkaro::test {
namespace {

using Calls = std::vector<std::string>;

class ShortcutWndTest : public ProjectResourcesTest {
  protected:
    std::unique_ptr<CShortcutWnd> open(uint8_t modifiers, uint8_t key, const KeyboardLayout* layout) {
        auto w = std::make_unique<CShortcutWnd>(&hook_.table());
        w->setModifiers(modifiers);
        w->keyCode = key;
        w->keyboardLayout = layout;
        EXPECT_TRUE(
            w->create(nullptr, {}, ui::WS_POPUP | ui::WS_VISIBLE, ui::WS_EX_TOOLWINDOW, 0, 0, 800, 800))
            << w->lastError().toStdString();
        h::processEvents();
        return w;
    }
    // A key event from the library, handled.
    void key(uint32_t virtualKey, bool release) {
        EXPECT_TRUE(hook_.key(virtualKey, release)) << "the hook is not installed and enabled";
        h::processEvents();
    }
    static bool ticked(ui::WindowBase& w, int n) {
        return w.find<ui::CheckBox>(QStringLiteral("check_flag_%1").arg(n))->isChecked();
    }
    static QString keyText(ui::WindowBase& w) { return w.find<ui::Edit>("edit_key")->text(); }
    static QString text(const char* key) { return ui::ResourceManager::instance().text(key); }

    FakeHookLibrary hook_;
    std::shared_ptr<const KeyboardLayout> us_ = fixedUsKeyboardLayout();
};

TEST_F(ShortcutWndTest, OpensWithTheButtonsModifiersTickedAndItsKeyNamed) {
    auto w = open(0x05, 0x06, us_.get());
    EXPECT_EQ(w->windowClassName(), "ShortcutWnd");
    EXPECT_TRUE(ticked(*w, 1));
    EXPECT_FALSE(ticked(*w, 2));
    EXPECT_TRUE(ticked(*w, 3));
    EXPECT_FALSE(ticked(*w, 4));
    EXPECT_EQ(keyText(*w), "C");
    EXPECT_TRUE(hook_.calls().empty()); // nothing is hooked before the field has the focus

    auto empty = open(0, 0, us_.get());
    EXPECT_EQ(keyText(*empty), "");

    auto full = open(0x0F, 0x45, us_.get()); // every modifier and F12
    EXPECT_EQ(keyText(*full), text("key_F12"));
    EXPECT_EQ(h::clippedTexts(*full).join(", ").toStdString(), "");
    savePictures(*full, QStringLiteral("shortcut_dialog"));
}

TEST_F(ShortcutWndTest, TheKeyFieldCapturesThroughTheHookWhileItHasTheFocus) {
    auto w = open(0, 0, us_.get());
    ASSERT_TRUE(h::focus(*w, "edit_key"));
    EXPECT_EQ(hook_.calls(), (Calls{"installhook", "enablehook(1)"}));
    EXPECT_EQ(hook_.target(), w->postTarget());

    key(0x74, false); // F5
    EXPECT_EQ(w->keyCode, 0x3E);
    EXPECT_EQ(keyText(*w), text("key_F5"));
    EXPECT_NE(text("key_F5"), "key_F5");

    hook_.clearCalls();
    h::leaveFocus(*w);
    EXPECT_EQ(hook_.calls(), (Calls{"removehook", "enablehook(0)"}));
    EXPECT_FALSE(hook_.installed());
}

// Ctrl+C however it is let go: the key is C and Ctrl ticks its box. Right-hand modifiers tick the
// same boxes as the left-hand ones.
TEST_F(ShortcutWndTest, TheKeyIsTheLastNonModifierPressedAndHeldModifiersTickTheirBoxes) {
    struct Case {
        const char* order;
        std::vector<std::pair<uint32_t, bool>> events; // virtual key, released
        uint8_t key;
        uint8_t modifiers;
    };
    const uint32_t lCtrl = 0xA2, rCtrl = 0xA3, lShift = 0xA0, rAlt = 0xA5, lWin = 0x5B, c = 0x43, f5 = 0x74;
    const Case cases[] = {
        {"C released before Ctrl", {{lCtrl, false}, {c, false}, {c, true}, {lCtrl, true}}, 0x06, 0x01},
        {"Ctrl released before C", {{lCtrl, false}, {c, false}, {lCtrl, true}, {c, true}}, 0x06, 0x01},
        {"right Ctrl", {{rCtrl, false}, {c, false}, {c, true}, {rCtrl, true}}, 0x06, 0x01},
        {"Shift, right Alt and Win with F5",
         {{lShift, false},
          {rAlt, false},
          {lWin, false},
          {f5, false},
          {f5, true},
          {lWin, true},
          {rAlt, true},
          {lShift, true}},
         0x3E,
         0x0E},
        {"C, then Ctrl on its own", {{c, false}, {c, true}, {lCtrl, false}, {lCtrl, true}}, 0xE0, 0x00},
        {"Ctrl on its own", {{lCtrl, false}, {lCtrl, true}}, 0xE0, 0x00},
        {"Shift on its own while Ctrl is held",
         {{lCtrl, false}, {lShift, false}, {lShift, true}, {lCtrl, true}},
         0xE1,
         0x01},
        {"a modifier released after a key is no key",
         {{lCtrl, false}, {c, false}, {c, true}, {lCtrl, true}, {lCtrl, true}},
         0x06,
         0x01},
        {"C without a modifier", {{c, false}, {c, true}}, 0x06, 0x00},
        {"a key without a row", {{lCtrl, false}, {0xFF, false}, {0xFF, true}, {lCtrl, true}}, 0x00, 0x01},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.order);
        auto w = open(0, 0, us_.get());
        ASSERT_TRUE(h::focus(*w, "edit_key"));
        for (const auto& [vk, released] : tc.events)
            key(vk, released);
        EXPECT_EQ(w->keyCode, tc.key);
        EXPECT_EQ(w->modifiers(), tc.modifiers);
        for (int n = 1; n <= 4; ++n)
            EXPECT_EQ(ticked(*w, n), ((tc.modifiers >> (n - 1)) & 1) != 0) << n;
    }
    // A box the user ticked stays ticked; the boxes are never unticked by keys.
    auto w = open(0x08, 0, us_.get());
    ASSERT_TRUE(h::focus(*w, "edit_key"));
    key(lCtrl, false);
    key(c, false);
    key(c, true);
    key(lCtrl, true);
    EXPECT_EQ(w->modifiers(), 0x09);
    EXPECT_EQ(keyText(*w), "C");
    // What was held when the field lost the focus is forgotten.
    key(lCtrl, false);
    h::leaveFocus(*w);
    ASSERT_TRUE(h::focus(*w, "edit_key"));
    key(lCtrl, true);
    EXPECT_EQ(w->keyCode, 0x06);
}

TEST_F(ShortcutWndTest, TypedCharactersNeverLandInTheKeyField) {
    auto w = open(0, 0x06, us_.get());
    ASSERT_TRUE(h::focus(*w, "edit_key"));
    QLineEdit* line = w->find<ui::Edit>("edit_key")->lineEdit();
    QTest::keyClicks(line, "xyz");
    QTest::keyClick(line, Qt::Key_Backspace);
    QTest::keyClick(line, Qt::Key_Return);
    QTest::keyClick(line, Qt::Key_Escape);
    h::processEvents();
    EXPECT_EQ(keyText(*w), "C");
    EXPECT_TRUE(hook_.installed());
    EXPECT_TRUE(w->isCreated()); // Return and Escape were keys to capture, not the dialog's
    // Tab and Shift+Tab move on, as everywhere: the field lets the hook go and keeps its key.
    QTest::keyClick(line, Qt::Key_Tab);
    h::processEvents();
    EXPECT_FALSE(line->hasFocus());
    EXPECT_FALSE(hook_.installed());
    EXPECT_EQ(keyText(*w), "C");
    ASSERT_TRUE(h::focus(*w, "edit_key"));
    QTest::keyClick(line, Qt::Key_Backtab);
    h::processEvents();
    EXPECT_FALSE(line->hasFocus());
    // The hook's own report of the Tab key that moved on never becomes the key.
    ASSERT_TRUE(h::focus(*w, "edit_key"));
    key(0x09, false);
    EXPECT_EQ(keyText(*w), "C");
}

TEST_F(ShortcutWndTest, ShiftTabLeavesTheKeyAndTheBoxesAsTheyWere) {
    auto w = open(0x01, 0x06, us_.get());
    // The hook reports the Shift press before the window sees Shift+Tab...
    ASSERT_TRUE(h::focus(*w, "edit_key"));
    QLineEdit* line = w->find<ui::Edit>("edit_key")->lineEdit();
    key(0xA0, false);
    key(0x09, false);
    QTest::keyClick(line, Qt::Key_Backtab, Qt::ShiftModifier);
    h::processEvents();
    EXPECT_EQ(keyText(*w), "C");
    EXPECT_EQ(w->keyCode, 0x06);
    EXPECT_EQ(w->modifiers(), 0x01);
    EXPECT_TRUE(ticked(*w, 1));
    EXPECT_FALSE(ticked(*w, 2));
    // ...or after it, once the field has let the hook go: then the report belongs to nothing.
    ASSERT_TRUE(h::focus(*w, "edit_key"));
    QTest::keyClick(line, Qt::Key_Backtab, Qt::ShiftModifier);
    h::processEvents();
    w->postMessage(WM_HOOK_INPUT, 0xA0, 0);
    h::processEvents();
    EXPECT_EQ(keyText(*w), "C");
    // A key typed, then Shift+Tab: the key typed stays.
    ASSERT_TRUE(h::focus(*w, "edit_key"));
    key(0xA0, false);
    key(0x47, false); // G
    key(0x47, true);
    key(0xA0, false);
    QTest::keyClick(line, Qt::Key_Backtab, Qt::ShiftModifier);
    h::processEvents();
    EXPECT_EQ(keyText(*w), "G");
}

TEST_F(ShortcutWndTest, OkReturnsTheBoxesAndTheKeyExitReturnsNothing) {
    {
        h::ModalScript script;
        script.then([&](ui::WindowBase& dialog) {
            ASSERT_TRUE(h::click(dialog, "check_flag_2"));
            ASSERT_TRUE(h::click(dialog, "check_flag_1")); // unticks Ctrl
            ASSERT_TRUE(h::click(dialog, "check_flag_4"));
            ASSERT_TRUE(h::focus(dialog, "edit_key"));
            key(0x31, false); // 1
            h::click(dialog, "btn_ok");
        });
        const auto shortcut = CShortcutWnd::capture(nullptr, 0x01, 0x06, &hook_.table(), us_.get());
        ASSERT_TRUE(shortcut.has_value());
        EXPECT_EQ(shortcut->modifiers, 0x0A); // Shift and Win
        EXPECT_EQ(shortcut->key, 0x1E);
    }
    for (const char* button : {"btn_exit", "btn_cancel"}) {
        h::ModalScript script;
        script.then([&](ui::WindowBase& dialog) {
            h::click(dialog, "check_flag_3");
            h::focus(dialog, "edit_key");
            key(0x74, false);
            h::click(dialog, button);
        });
        EXPECT_EQ(CShortcutWnd::capture(nullptr, 0x05, 0x06, &hook_.table(), us_.get()), std::nullopt)
            << button;
        EXPECT_EQ(script.ran(), 1);
    }
}

TEST_F(ShortcutWndTest, ClosingRemovesTheHookAndLaterPostsAreDropped) {
    const VelkaroPostTarget* kept = nullptr;
    h::ModalScript script;
    script.then([&](ui::WindowBase& dialog) {
        h::focus(dialog, "edit_key");
        kept = hook_.target();
        h::click(dialog, "btn_ok");
    });
    const auto shortcut = CShortcutWnd::capture(nullptr, 0, 0x06, &hook_.table(), us_.get());
    ASSERT_TRUE(shortcut.has_value());
    const Calls calls = hook_.calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "removehook");
    EXPECT_FALSE(hook_.installed());
    // A library that still holds the record after the window went posts into nothing.
    ASSERT_NE(kept, nullptr);
    kept->post(kept->context, WM_HOOK_INPUT, 0x74, 0);
    h::processEvents();
    EXPECT_EQ(shortcut->key, 0x06);
}

TEST_F(ShortcutWndTest, WithoutTheLibraryTheDialogStillReturnsWhatItWasGiven) {
    h::ModalScript script;
    script.then([](ui::WindowBase& dialog) {
        h::focus(dialog, "edit_key");
        h::click(dialog, "btn_ok");
    });
    HookEntryTable none;
    const auto shortcut = CShortcutWnd::capture(nullptr, 0x03, 0x3A, &none, us_.get());
    ASSERT_TRUE(shortcut.has_value());
    EXPECT_EQ(shortcut->modifiers, 0x03);
    EXPECT_EQ(shortcut->key, 0x3A);
}

TEST_F(ShortcutWndTest, KeyNamesFollowTheActiveLayoutOfTheEnvironment) {
    const char* before = std::getenv("VELKARO_KEYBOARD_LAYOUT");
    const std::string saved = before ? before : "";
    ::setenv("VELKARO_KEYBOARD_LAYOUT", "fr", 1);
    reloadActiveKeyboardLayout();
    {
        auto w = open(0, 0, nullptr); // the active layout
        ASSERT_TRUE(h::focus(*w, "edit_key"));
        // On AZERTY the key at the place of the US "Q" types A: the library reports virtual key A.
        key(0x41, false);
        EXPECT_EQ(w->keyCode, 0x14); // stored by its place: the US Q position
        EXPECT_EQ(keyText(*w), "A");
        auto again = open(0, 0x04, nullptr); // the US A position types Q here
        EXPECT_EQ(keyText(*again), "Q");
    }
    if (before)
        ::setenv("VELKARO_KEYBOARD_LAYOUT", saved.c_str(), 1);
    else
        ::unsetenv("VELKARO_KEYBOARD_LAYOUT");
    reloadActiveKeyboardLayout();
}

} // namespace
} // namespace velkaro::test
