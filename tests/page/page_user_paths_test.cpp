// SPDX-License-Identifier: GPL-3.0-or-later
// Page paths a user takes that nothing else walks: the apply button, renaming, the profile reset
// button, the colour dialogs where they open and what they store, the tray menu's configuration
// item, closing the macro editor, and a profile import whose macros cannot be saved.

#include "page_fixture.h"

#include "profiles/profile_defaults.h"
#include "profiles/profile_files.h"
#include "texts/utf16.h"
#include "ui/file_dialogs.h"
#include "ui/menu_window.h"
#include "ui/msg_wnd.h"
#include "ui/resource_manager.h"

#include <QApplication>
#include <QTest>

#include <algorithm>
#include <filesystem>

namespace velkaro::test {
namespace {

// Answers every open dialog with one path.
class OnePathDialogs final : public ui::FileDialogs {
  public:
    // Installs itself for its lifetime, as the dialogs must be in place before the click that asks
    // for a file. The path is kept and not used up, so any number of requests get the same answer.
    explicit OnePathDialogs(QString path) : path_(std::move(path)) { setCurrent(this); }
    ~OnePathDialogs() override { setCurrent(nullptr); }
    std::optional<QString> openFile(QWidget*, const ui::FileDialogRequest&) override { return path_; }
    std::optional<QString> saveFile(QWidget*, const ui::FileDialogRequest&) override { return path_; }

  private:
    QString path_;
};

// Looks for each frame of part somewhere in all, without regard to order or repetition. It is for
// cases where other frames may arrive as well; an empty part is contained in anything.
bool contains(const std::vector<std::vector<uint8_t>>& all, const std::vector<std::vector<uint8_t>>& part) {
    return std::all_of(part.begin(), part.end(), [&](const std::vector<uint8_t>& f) {
        return std::find(all.begin(), all.end(), f) != all.end();
    });
}

class PageUserPaths : public PageFixture {
  protected:
    // Where the colour dialog opened, after choosing a swatch and confirming it.
    QPoint pickSwatch(const char* button, const char* swatch) {
        // No position has been seen yet. If the dialog does not open, this value is returned and
        // cannot pass for a place on the screen below the button.
        QPoint at(-1, -1);
        h::ModalScript script;
        script.then([&](ui::WindowBase& dialog) {
            // The position is read first, because confirming closes the dialog.
            at = dialog.windowRect().topLeft();
            ASSERT_TRUE(h::click(dialog, QString::fromLatin1(swatch)));
            ASSERT_TRUE(h::click(dialog, QStringLiteral("confirm_btn")));
        });
        // EXPECT is used because an ASSERT cannot stand in a function that returns a value. The
        // script's lambda returns nothing, so it can use ASSERT.
        EXPECT_TRUE(h::click(window(), QString::fromLatin1(button)));
        EXPECT_EQ(script.ran(), 1);
        settle();
        return at;
    }
};

TEST_F(PageUserPaths, TheApplyButtonSendsWhatWaited) {
    ASSERT_TRUE(h::moveSlider(window(), QStringLiteral("ms_2_slider_dpi_3"), 30));
    pass(3000);
    EXPECT_TRUE(received().empty()) << "a DPI value waits for an apply";
    ASSERT_TRUE(h::click(window(), QStringLiteral("ms_2_apply_btn")));
    settle();
    EXPECT_EQ(current().dpiValue[2], 30);
    // The button sends just the group that was waiting: the list must equal the one sensor
    // command, with no full apply around it.
    EXPECT_EQ(received(), framesOf({buildDpiSensorCommand(current())}));
}

TEST_F(PageUserPaths, RenamingShowsTheNameSavesItAtOnceAndSendsNothing) {
    h::ModalScript script;
    script.then([](ui::WindowBase& dialog) {
        ASSERT_TRUE(h::typeInto(dialog, QStringLiteral("edit_name"), QStringLiteral("Evening")));
        ASSERT_TRUE(h::click(dialog, QStringLiteral("btn_ok")));
    });
    ASSERT_TRUE(h::click(window(), QStringLiteral("ms_2_profile_rename_btn")));
    ASSERT_EQ(script.ran(), 1);
    EXPECT_EQ(find<ui::List>("ms_2_list_profile")->itemAt(0)->text(), QStringLiteral("Evening"));
    EXPECT_EQ(fieldText(current().name), u"Evening");
    // In the file before any apply could have saved it.
    SettingsStore file(data_.dataFolder(), ui::ResourceManager::instance().texts());
    // A second store reads the file from disk, so the name cannot come from the page's own memory.
    file.loadSettings();
    EXPECT_EQ(file.profileNames(), (std::vector<std::u16string>{u"Evening"}));
    // 3000 ms is longer than the slider delays, so a rename that had asked for a delayed apply
    // would be caught.
    pass(3000);
    EXPECT_TRUE(received().empty()) << "a name is not the mouse's business";
}

TEST_F(PageUserPaths, TheProfileResetButtonAsksThenResetsAndSendsEverything) {
    // These values are set behind the controls, which is enough here: the reset works on the
    // stored profile and the checks read it back.
    page().store().editCurrent([](ProfileRecord& p) {
        p.lightBrightness = 1;
        p.dpiValue[0] = 77;
    });
    {
        h::ModalScript script;
        script.thenClick(QStringLiteral("btn_cancel"));
        ASSERT_TRUE(h::click(window(), QStringLiteral("ms_2_profile_reset_btn")));
        EXPECT_EQ(script.ran(), 1);
    }
    settle();
    EXPECT_EQ(current().dpiValue[0], 77);
    EXPECT_TRUE(received().empty());
    // Counted after the cancelled reset, so the comparison at the end covers the confirmed one
    // alone.
    const int fullBefore = sim_->mouse().stats().fullApplyMarkers;
    {
        h::ModalScript script;
        script.thenClick(QStringLiteral("btn_ok"));
        ASSERT_TRUE(h::click(window(), QStringLiteral("ms_2_profile_reset_btn")));
    }
    settle();
    const ProfileRecord defaults = newProfileRecord();
    EXPECT_EQ(current().dpiValue[0], defaults.dpiValue[0]);
    EXPECT_EQ(current().lightBrightness, defaults.lightBrightness);
    // The stored value is a step of 50 DPI, so the label has to show it multiplied by 50.
    EXPECT_EQ(find<ui::Label>("ms_2_label_dpi_1")->text(), QString::number(defaults.dpiValue[0] * 50));
    EXPECT_EQ(sim_->mouse().stats().fullApplyMarkers, fullBefore + 1);
}

// Below the button, 200 px further left, wherever it fits on the screen.
TEST_F(PageUserPaths, TheColourDialogOpensBelowItsButton200PixelsFurtherLeft) {
    const QRect screen = ui::WindowBase::screenRect();
    // The dialog opens 200 px left of its button. With the window 120 px from the screen's edge, a
    // button at least 80 px inside the window still leaves the dialog on the screen.
    window().moveWindow(screen.left() + 120, screen.top(), 800, 572);
    h::processEvents();
    for (const char* name : {"ms_2_btn_dpi_color_1", "ms_2_btn_dpi_color_8"}) {
        SCOPED_TRACE(name);
        auto* button = find<ui::Button>(name);
        ASSERT_NE(button, nullptr);
        const QRect main = window().windowRect();
        // The button's position counts from the window's corner, so the window's own position is
        // added to get screen coordinates.
        const QPoint expected(main.left() + button->left() - 200, main.top() + button->bottom());
        // If the dialog did not fit here, the plain rule would not apply and the comparison below
        // would say nothing about it.
        ASSERT_TRUE(screen.contains(QRect(expected, QSize(250, 200))))
            << "the test's window must leave the dialog room";
        EXPECT_EQ(pickSwatch(name, "mouse_dpi_color_13"), expected);
    }
}

TEST_F(PageUserPaths, TheLightingColourIsStoredShownAndSent) {
    // The colour row shows in its open section, with a lighting mode that has a colour.
    page().store().editCurrent([](ProfileRecord& p) { p.lightingMode = 1; });
    // The refresh takes the new mode to the page, so that the colour row is there when the section
    // is opened.
    page().refresh();
    ASSERT_TRUE(h::click(window(), QStringLiteral("ms_2_check_light")));
    h::processEvents();
    pickSwatch("ms_2_btn_light_color", "mouse_dpi_color_13");
    const Colour light = current().lightColor;
    EXPECT_EQ((std::vector<int>{light.r, light.g, light.b, light.zero}), (std::vector<int>{30, 180, 10, 0}));
    EXPECT_EQ(find<ui::Button>("ms_2_btn_light_color")->bkColor(), 0xFF1EB40Au);
    EXPECT_EQ(received(), framesOf({buildLightingCommand(current())}));
    // The DPI stages use the same colour dialog, so this checks that the choice went to the
    // lighting field only.
    EXPECT_EQ(current().dpiColor[0].r, newProfileRecord().dpiColor[0].r) << "no DPI colour changed";
}

TEST_F(PageUserPaths, TheTrayMenusConfigurationItemShowsTheWindow) {
    // Hidden in the tray, as the exit button leaves it where there is a tray.
    window().showWindow(false);
    h::processEvents();
    ASSERT_FALSE(window().isVisible());
    // The message the tray icon gives for a right click, sent directly so that the test needs no
    // tray.
    window().sendMessage(WM_TRAY_NOTIFY, 0, ui::WM_RBUTTONUP);
    h::processEvents();
    // The tray menu is the one popup open: its "configuration" row.
    QWidget* popup = nullptr;
    // Qt::Popup consists of several bits, one of them shared with ordinary windows. Testing for a
    // nonzero result would match those too, hence the comparison with the full value.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w != window().nativeWindow() && (w->windowFlags() & Qt::Popup) == Qt::Popup)
            popup = w;
    ASSERT_NE(popup, nullptr) << "no tray menu";
    // The click is placed by position, 11 px below the menu's upper frame. Moving the
    // configuration row to another place in the menu would make it hit a different item.
    QTest::mouseClick(popup, Qt::LeftButton, Qt::NoModifier, QPoint(popup->width() / 2, ui::kMenuFrame + 11));
    h::processEvents();
    EXPECT_TRUE(window().isVisible()) << "the configuration item did not bring the window back";
}

class PageMacroEditor : public PageFixture {
  protected:
    // A macro of two steps, "Macro 1", and a profile of the given name whose button 5 plays it.
    void SetUp() override {
        // The page and its macro list exist only after the base class has set them up.
        PageFixture::SetUp();
        MacroRecord macro = page().macros().addDefaultMacro();
        macro.events[0] = {0x04, 1, 20};
        macro.events[1] = {0x04, 2, 1};
        macro.eventCount = 2;
        // The steps were filled into a local record, which has to be written back to the list
        // before saving. eventCount must match the number of steps set.
        page().macros().editableMacros()[0] = macro;
        ASSERT_TRUE(page().macros().saveMacros());
    }
    static void playMacro(ProfileRecord& p, const MacroRecord& macro) {
        ButtonAssignment& b = p.buttons[4];
        b.function = 17;
        b.macroIndex = 0;
        b.macroRepeatMode = 0;
        b.macroLoopCount = 1;
        // A button holds its own copy of the macro's steps besides the index. That is why closing
        // the editor has to bring the copies in the profiles up to date.
        copyMacroIntoButton(b, macro);
    }
    // Opens the editor from the page, adds a left click to macro 1 and closes it.
    void addAClickInTheEditor() {
        // The editor is modal, so its whole visit is queued before the click that opens it. The
        // steps use EXPECT, since a failing ASSERT would return before the exit click and leave
        // the editor open.
        h::ModalScript script;
        script.then([](ui::WindowBase& editor) {
            EXPECT_TRUE(h::selectListItem(editor, QStringLiteral("ms_2_macro_list"), 0));
            h::processEvents();
            EXPECT_TRUE(h::click(editor, QStringLiteral("ms_2_macro_insert_mouse_btn")));
            h::processEvents();
            EXPECT_TRUE(h::click(editor, QStringLiteral("ms_2_macro_key1_btn")));
            // Closed in any case, so that the test goes on.
            EXPECT_TRUE(h::click(editor, QStringLiteral("btn_exit")));
        });
        ASSERT_TRUE(h::click(window(), QStringLiteral("ms_2_btn_macro")));
        ASSERT_EQ(script.ran(), 1);
        settle();
    }
};

TEST_F(PageMacroEditor, ClosingItRefreshesTheCopiesAndAppliesWhenTheCurrentProfileUsesTheMacro) {
    const MacroRecord macro = page().macros().macros()[0];
    page().store().editCurrent([&](ProfileRecord& p) { playMacro(p, macro); });
    // The profile with the macro is sent now and its reports are dropped, so anything received
    // later comes from the editor.
    window().postMessage(WM_APPLY_NOW);
    settle();
    sim_->clearReceivedReports();

    addAClickInTheEditor();
    const ButtonAssignment b = current().buttons[4];
    EXPECT_EQ(b.function, 17);
    // The macro had two steps, and the inserted click adds two more, at indexes 2 and 3.
    EXPECT_EQ(storedStepCount(b), 4);
    EXPECT_EQ(b.macroEvents[2].key, 0xF1);
    // Other frames may accompany the macro, so it is only looked for among them. The command
    // counts buttons from 1: button 5 is buttons[4].
    EXPECT_TRUE(contains(received(), framesOf({buildMacroCommand(current(), 5)})))
        << "the changed macro did not reach the mouse";
    EXPECT_EQ(find<ui::Button>("ms_2_btn_key_5")->shownText(),
              ui::ResourceManager::instance().text(QStringLiteral("assign_macro_text")) +
                  QStringLiteral("Macro 1"));

    // Opened and closed with nothing changed: nothing reaches the mouse.
    sim_->clearReceivedReports();
    h::ModalScript script;
    // The editor is closed at once. Closing alone must not trigger an apply; only a copy that
    // really changed may.
    script.thenClick(QStringLiteral("btn_exit"));
    ASSERT_TRUE(h::click(window(), QStringLiteral("ms_2_btn_macro")));
    pass(3000);
    EXPECT_TRUE(received().empty());
    EXPECT_EQ(storedStepCount(current().buttons[4]), 4);
}

TEST_F(PageMacroEditor, ClosingItSendsNothingWhenOnlyAnotherProfileUsesTheMacro) {
    // The new profile is appended but not selected, so the current one keeps a button 5 that does
    // not play the macro.
    ProfileRecord other = current();
    copyToField(other.name, u"Other");
    playMacro(other, page().macros().macros()[0]);
    page().store().appendProfile(other);

    addAClickInTheEditor();
    // The copy is refreshed in a profile that is not current too; otherwise it would play the old
    // two steps once selected.
    EXPECT_EQ(storedStepCount(page().store().profileAt(1).buttons[4]), 4) << "the other profile's copy";
    pass(3000);
    EXPECT_TRUE(received().empty()) << "the current profile did not change";
}

TEST_F(PageMacroEditor, AProfileImportWhoseMacrosCannotBeSavedSaysSoAndKeepsTheProfile) {
    ProfileRecord withMacro = current();
    copyToField(withMacro.name, u"Imported");
    playMacro(withMacro, page().macros().macros()[0]);
    const std::string file = data_.path() + "/with_macro.pro";
    ASSERT_TRUE(exportProfile(file, withMacro).ok());
    // macro.data cannot be replaced: its place is taken by a folder.
    const std::string macroFile = page().macros().macroPath();
    // The file has to go first, because a folder cannot be created under a name that a file holds.
    std::filesystem::remove(macroFile);
    // The inner folder keeps the outer one from being empty, so it can be neither replaced by a
    // file nor cleared away by a simple remove.
    std::filesystem::create_directories(macroFile + "/taken");
    OnePathDialogs dialogs(QString::fromStdString(file));
    QString told;
    h::ModalScript script;
    script.then([&](ui::WindowBase& box) {
        // Read while the box is open, as its label is gone once the button closes it.
        told = box.findControl(QStringLiteral("warning"))->text();
        auto* cancel = box.findControl(QStringLiteral("btn_cancel"));
        EXPECT_TRUE(cancel == nullptr || !cancel->isVisible()) << "a box that only informs has one button";
        h::click(box, QStringLiteral("btn_ok"));
    });
    ASSERT_TRUE(h::click(window(), QStringLiteral("ms_2_profile_import_btn")));
    settle();
    // The message, then the file and the cause.
    EXPECT_TRUE(told.startsWith(ui::ResourceManager::instance().text(QStringLiteral("save_failed_text"))))
        << told.toStdString();
    EXPECT_TRUE(told.contains(QString::fromStdString(macroFile))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("is a folder"))) << told.toStdString();
    EXPECT_EQ(page().store().profileCount(), 2u);
    // The failed save concerns the macros only: the imported profile is added and selected as
    // after any other import.
    EXPECT_EQ(page().store().currentProfile(), 1);
    // The list held one macro, and the import adds the profile's own although it was made from
    // that one.
    EXPECT_EQ(page().macros().count(), 2u) << "the profile's macro is in the list, unsaved";
    std::filesystem::remove_all(macroFile);
}

} // namespace
} // namespace velkaro::test
