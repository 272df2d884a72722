// SPDX-License-Identifier: GPL-3.0-or-later
// The profile list of the page, its dialogs and files, and the colour dialog as the page uses it.

#include "page_fixture.h"

#include "profiles/profile_defaults.h"
#include "profiles/profile_files.h"
#include "texts/utf16.h"
#include "ui/file_dialogs.h"

#include <filesystem>

namespace velkaro::test {
namespace {

// Answers the file dialogs with the next path given, or a cancel when none is left.
class ScriptedFileDialogs final : public ui::FileDialogs {
  public:
    // The object installs itself as the program's file dialogs for as long as it lives, so it must
    // be created before the click that opens a dialog and outlive it.
    ScriptedFileDialogs() { setCurrent(this); }
    // This leaves no dialogs installed rather than putting earlier ones back, so two such objects
    // should not overlap.
    ~ScriptedFileDialogs() override { setCurrent(nullptr); }
    std::optional<QString> openFile(QWidget*, const ui::FileDialogRequest& r) override { return next(r); }
    std::optional<QString> saveFile(QWidget*, const ui::FileDialogRequest& r) override { return next(r); }
    std::vector<QString> answers;
    std::vector<ui::FileDialogRequest> asked;

  private:
    // Open and save requests share one queue, so the answers must stand in the order of the
    // clicks. Each answer is used once, and the request is recorded even when the reply is a
    // cancel.
    std::optional<QString> next(const ui::FileDialogRequest& r) {
        asked.push_back(r);
        if (answers.empty()) return std::nullopt;
        QString a = answers.front();
        answers.erase(answers.begin());
        return a;
    }
};

class PageProfiles : public PageFixture {
  protected:
    std::vector<std::u16string> names() { return page().store().profileNames(); }
    ui::List* list() { return find<ui::List>("ms_2_list_profile"); }
    void addNamed(const QString& name) {
        h::ModalScript script;
        // The steps are queued before the click because the dialog is modal: the click returns
        // only after the script has filled it in and closed it.
        script.then([name](ui::WindowBase& dialog) {
            ASSERT_TRUE(h::typeInto(dialog, QStringLiteral("edit_name"), name));
            ASSERT_TRUE(h::click(dialog, QStringLiteral("btn_ok")));
        });
        ASSERT_TRUE(h::click(window(), QStringLiteral("ms_2_profile_add_btn")));
        EXPECT_EQ(script.ran(), 1);
        settle();
    }
    // The message box's text key, when one was shown.
    static QString messageOf(ui::WindowBase& box) {
        // The label may be missing; the empty text returned then matches none of the expected
        // keys.
        ui::Control* label = box.findControl(QStringLiteral("warning"));
        return label ? label->text() : QString();
    }
};

TEST_F(PageProfiles, AddedProfilesAreSelectedAndSentWhole) {
    addNamed(QStringLiteral("Work"));
    addNamed(QStringLiteral("Play"));
    // The profile made at the start comes first and new ones go to the end. The selection counts
    // from 0, so the third profile is 2.
    EXPECT_EQ(names(), (std::vector<std::u16string>{u"Profile 1", u"Work", u"Play"}));
    EXPECT_EQ(page().store().currentProfile(), 2);
    EXPECT_EQ(list()->count(), 3);
    EXPECT_EQ(list()->currentSelection(), 2);
    EXPECT_EQ(sim_->mouse().stats().fullApplyMarkers, 3) << "start, then one full apply per selection";
}

TEST_F(PageProfiles, DeletingTheLastOfThreeSelectsTheSecondAndTheFirstSelectsTheNewFirst) {
    addNamed(QStringLiteral("B"));
    addNamed(QStringLiteral("C"));
    {
        // The braces end this script before addNamed below sets up its own.
        h::ModalScript script;
        script.thenClick(QStringLiteral("btn_ok"));
        ASSERT_TRUE(h::click(window(), QStringLiteral("ms_2_profile_delete_btn")));
    }
    EXPECT_EQ(names(), (std::vector<std::u16string>{u"Profile 1", u"B"}));
    // Index 2 no longer exists after the deletion, so the selection moves back to 1, the new last
    // profile.
    EXPECT_EQ(page().store().currentProfile(), 1);
    EXPECT_EQ(list()->currentSelection(), 1);

    addNamed(QStringLiteral("D"));
    // Adding D selected it, so the first profile has to be chosen before it can be deleted.
    ASSERT_TRUE(h::selectListItem(window(), QStringLiteral("ms_2_list_profile"), 0));
    {
        h::ModalScript script;
        script.thenClick(QStringLiteral("btn_ok"));
        ASSERT_TRUE(h::click(window(), QStringLiteral("ms_2_profile_delete_btn")));
    }
    EXPECT_EQ(names(), (std::vector<std::u16string>{u"B", u"D"}));
    // The index stays 0 while the profile behind it changes, which is why the name is checked as
    // well.
    EXPECT_EQ(page().store().currentProfile(), 0);
    EXPECT_EQ(fieldText(current().name), u"B");
}

TEST_F(PageProfiles, TheOnlyProfileIsNotDeletedAndTheBoxOnlyInforms) {
    QString shown;
    bool cancelHidden = false;
    h::ModalScript script;
    script.then([&](ui::WindowBase& box) {
        shown = messageOf(box);
        ui::Control* cancel = box.findControl(QStringLiteral("btn_cancel"));
        // A missing cancel button and a hidden one both count, since the user sees the same box
        // either way.
        cancelHidden = cancel == nullptr || !cancel->isVisible();
        h::click(box, QStringLiteral("btn_ok"));
    });
    ASSERT_TRUE(h::click(window(), QStringLiteral("ms_2_profile_delete_btn")));
    EXPECT_EQ(shown, QStringLiteral("one_profile_text"));
    EXPECT_TRUE(cancelHidden);
    EXPECT_EQ(page().store().profileCount(), 1u);
}

TEST_F(PageProfiles, ResetKeepsTheNameAndCancelChangesNothing) {
    page().store().editCurrent([](ProfileRecord& p) { p.lightBrightness = 2; });
    {
        h::ModalScript script;
        script.thenClick(QStringLiteral("btn_cancel"));
        ASSERT_TRUE(h::click(window(), QStringLiteral("ms_2_btn_reset")));
    }
    settle();
    EXPECT_EQ(current().lightBrightness, 2);
    // After a cancel neither the profile nor the mouse may have noticed anything; the same button
    // is then confirmed below.
    EXPECT_TRUE(received().empty());
    {
        h::ModalScript script;
        script.thenClick(QStringLiteral("btn_ok"));
        ASSERT_TRUE(h::click(window(), QStringLiteral("ms_2_btn_reset")));
    }
    settle();
    EXPECT_EQ(current().lightBrightness, newProfileRecord().lightBrightness);
    EXPECT_EQ(fieldText(current().name), u"Profile 1");
    // One marker comes from the start and one from the confirmed reset, so the cancelled one added
    // none.
    EXPECT_EQ(sim_->mouse().stats().fullApplyMarkers, 2);
}

TEST_F(PageProfiles, ImportingTwiceAddsSuffixesAndSelectsTheImport) {
    const std::string file = data_.path() + "/saved.pro";
    // The file holds the current profile under its own name, so importing it is bound to meet a
    // name already taken.
    ASSERT_TRUE(exportProfile(file, current()).ok());
    ScriptedFileDialogs dialogs;
    dialogs.answers = {QString::fromStdString(file), QString::fromStdString(file)};
    ASSERT_TRUE(h::click(window(), QStringLiteral("ms_2_profile_import_btn")));
    ASSERT_TRUE(h::click(window(), QStringLiteral("ms_2_profile_import_btn")));
    settle();
    // The suffix is counted from the name in the file: the second import becomes Profile 1_2, not
    // Profile 1_1_1.
    EXPECT_EQ(names(), (std::vector<std::u16string>{u"Profile 1", u"Profile 1_1", u"Profile 1_2"}));
    EXPECT_EQ(page().store().currentProfile(), 2);
    EXPECT_EQ(list()->currentSelection(), 2);
    ASSERT_FALSE(dialogs.asked.empty());
    EXPECT_EQ(dialogs.asked[0].filterName, QStringLiteral("Profile Flie"));
}

TEST_F(PageProfiles, ExportAndImportFailuresAreToldAndChangeNothing) {
    ScriptedFileDialogs dialogs;
    // A folder where the file should be cannot be written over; a missing file cannot be read.
    std::filesystem::create_directory(data_.path() + "/taken.pro");
    // The export is clicked first and takes the folder; the import takes the missing file.
    dialogs.answers = {QString::fromStdString(data_.path() + "/taken.pro"),
                       QString::fromStdString(data_.path() + "/missing.pro")};
    std::vector<QString> messages;
    h::ModalScript script;
    // One step is queued for each of the two message boxes. Both add to the same list, so the
    // order of the messages is checked too.
    for (int i = 0; i < 2; ++i)
        script.then([&](ui::WindowBase& box) {
            messages.push_back(messageOf(box));
            h::click(box, QStringLiteral("btn_ok"));
        });
    ASSERT_TRUE(h::click(window(), QStringLiteral("ms_2_profile_export_btn")));
    ASSERT_TRUE(h::click(window(), QStringLiteral("ms_2_profile_import_btn")));
    EXPECT_EQ(messages, (std::vector<QString>{QStringLiteral("export_failed_text"),
                                              QStringLiteral("import_failed_text")}));
    EXPECT_EQ(page().store().profileCount(), 1u);
    EXPECT_EQ(dialogs.asked[0].defaultSuffix, QStringLiteral("pro"));
}

TEST_F(PageProfiles, AColourPickedForADpiStageIsStoredShownAndSent) {
    {
        h::ModalScript script;
        script.then([](ui::WindowBase& dialog) {
            ASSERT_TRUE(h::click(dialog, QStringLiteral("mouse_dpi_color_13")));
            // Choosing a swatch is not enough; the colour is taken over only by this confirmation.
            ASSERT_TRUE(h::click(dialog, QStringLiteral("confirm_btn")));
        });
        ASSERT_TRUE(h::click(window(), QStringLiteral("ms_2_btn_dpi_color_2")));
    }
    settle();
    const Colour c = current().dpiColor[1];
    EXPECT_EQ((std::vector<int>{c.r, c.g, c.b, c.zero}), (std::vector<int>{30, 180, 10, 0}));
    // The button's colour is written as alpha, red, green, blue: full alpha, then 30, 180 and 10
    // as 1E, B4 and 0A.
    EXPECT_EQ(find<ui::Button>("ms_2_btn_dpi_color_2")->bkColor(), 0xFF1EB40Au);
    EXPECT_EQ(received(), framesOf({buildDpiSensorCommand(current())}));

    // The first colour's command is dropped so that the check after the cancelled dialog sees only
    // what the cancel caused.
    sim_->clearReceivedReports();
    {
        h::ModalScript script;
        script.thenClick(QStringLiteral("cancel_btn"));
        ASSERT_TRUE(h::click(window(), QStringLiteral("ms_2_btn_dpi_color_2")));
    }
    settle();
    EXPECT_EQ(current().dpiColor[1].g, 180);
    EXPECT_TRUE(received().empty());
}

} // namespace
} // namespace velkaro::test
