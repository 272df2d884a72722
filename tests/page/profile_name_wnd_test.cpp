// SPDX-License-Identifier: GPL-3.0-or-later
// The profile-name dialog on its real layout: the prompt, the 99-unit field, and empty and taken
// names refused with the dialog left open, over a settings store of a few profiles.

#include "common/dialog_fixture.h"
#include "common/temp_folder.h"
#include "page/profile_name_wnd.h"
#include "profiles/settings_store.h"
#include "support/map_text_lookup.h"
#include "texts/utf16.h"
#include "ui/controls.h"
#include "ui/window_constants.h"

namespace velkaro::test {
namespace {

// Drives the modal dialog from a script. A test queues its steps first and only then calls
// CMS_2_ProfileName, because that call does not return until a step has closed the dialog. The
// steps type and click, and the test afterwards compares what came back: a UTF-16 name if the
// dialog was accepted, nullopt if it was left. The tests share a fixture whose store holds the
// default profile at index 0, then Shooter and Office, with Shooter current.
class ProfileNameTest : public ProjectResourcesTest {
  protected:
    void SetUp() override {
        ProjectResourcesTest::SetUp();
        ASSERT_FALSE(folder_.path().empty());
        store_.loadSettings(); // one default profile
        // The new profiles start as copies of the current one, so they differ from it in the name
        // alone. appendProfile runs inside the loop, once for each name put into the same record.
        ProfileRecord record = store_.currentCopy();
        for (const char16_t* name : {u"Shooter", u"Office"}) {
            ASSERT_TRUE(copyToField(record.name, name));
            store_.appendProfile(record);
        }
        // Index 0 is the default profile, so 1 is the first one appended. The rename tests depend
        // on this choice, as they take the current profile's name as the start text.
        ASSERT_TRUE(store_.selectProfile(1)); // "Shooter"
    }

    // What a nested message box said, and the box closed.
    static h::ModalScript::Step readBox(QString& said) {
        // The step runs later, inside the ask call, so the string it refers to must outlive the
        // script. Class name and warning key are joined, as in "MsgWnd:warn_name_1_text", so one
        // comparison checks both the kind of box and its message.
        return [&said](ui::WindowBase& box) {
            said = box.windowClassName() + ":" + box.findControl("warning")->text();
            h::click(box, "btn_ok");
        };
    }

    // The order of these members matters: they are built from top to bottom, and store_ takes both
    // folder_ and texts_ in its initializer. They are destroyed in reverse, so the store goes
    // first.
    velkaro::testing::TempFolder folder_;
    MapTextLookup texts_;
    SettingsStore store_{folder_.dataFolder(), texts_};
};

TEST_F(ProfileNameTest, ShowsThePromptAndReturnsTheNameTyped) {
    h::ModalScript script;
    QString prompt;
    script.then([&](ui::WindowBase& dialog) {
        prompt = dialog.findControl("title_string")->shownText();
        EXPECT_EQ(dialog.windowClassName(), "MS_2_ProfileName");
        EXPECT_EQ(dialog.find<ui::Edit>("edit_name")->text(), "");
        ASSERT_TRUE(h::typeInto(dialog, "edit_name", "Racing"));
        // Checked after typing, so the field's own content is covered too. An empty list means
        // that no text was cut off by its control.
        EXPECT_EQ(h::clippedTexts(dialog).join(", ").toStdString(), "");
        savePictures(dialog, QStringLiteral("profile_name_dialog"));
        h::click(dialog, "btn_ok");
    });
    EXPECT_EQ(CMS_2_ProfileName::askNewProfileName(nullptr, store_),
              std::optional<std::u16string>(u"Racing"));
    EXPECT_EQ(prompt, ui::ResourceManager::instance().text("profile_name_1_text"));
    EXPECT_EQ(script.unscripted(), 0);
}

// The same name is typed both times, so the key alone decides between the name and nullopt.
TEST_F(ProfileNameTest, ReturnInTheFieldTakesTheNameEscapeCancels) {
    h::ModalScript typed;
    typed.then([](ui::WindowBase& dialog) {
        ASSERT_TRUE(h::typeInto(dialog, "edit_name", "Racing"));
        h::pressKey(dialog, Qt::Key_Return);
    });
    EXPECT_EQ(CMS_2_ProfileName::askNewProfileName(nullptr, store_),
              std::optional<std::u16string>(u"Racing"));
    EXPECT_EQ(typed.unscripted(), 0);

    h::ModalScript left;
    left.then([](ui::WindowBase& dialog) {
        ASSERT_TRUE(h::typeInto(dialog, "edit_name", "Racing"));
        h::pressKey(dialog, Qt::Key_Escape);
    });
    EXPECT_EQ(CMS_2_ProfileName::askNewProfileName(nullptr, store_), std::nullopt);
    EXPECT_EQ(left.unscripted(), 0);
}

TEST_F(ProfileNameTest, AnEmptyNameIsRefusedAndTheDialogStaysOpen) {
    h::ModalScript script;
    QString said;
    bool stillOpen = false;
    script.then([&](ui::WindowBase& dialog) {
        h::click(dialog, "btn_ok"); // the box below runs inside this click
        // Pending events run first, so that a close which was merely queued by the click would
        // already have hidden the dialog when stillOpen is read.
        h::processEvents();
        stillOpen = dialog.isVisible();
        ASSERT_TRUE(h::typeInto(dialog, "edit_name", "   ")); // blanks are a name
        h::click(dialog, "btn_ok");
    });
    // Queued second, yet it runs while the first step is still inside its click on btn_ok, because
    // that click opens the box.
    script.then(readBox(said));
    EXPECT_EQ(CMS_2_ProfileName::askNewProfileName(nullptr, store_), std::optional<std::u16string>(u"   "));
    EXPECT_EQ(said, "MsgWnd:warn_name_1_text");
    EXPECT_TRUE(stillOpen);
    // Both queued steps must have been used, which shows that the warning box really appeared.
    EXPECT_EQ(script.pending(), 0u);
    EXPECT_EQ(script.unscripted(), 0);
}

TEST_F(ProfileNameTest, ANameTakenInAnyCaseIsRefusedKeepingTheText) {
    struct Case {
        const char* typed;
        bool renaming;
    };
    // Adding: another profile's name in other letters; renaming: the own name, as it is and in
    // another case, and another profile's name.
    for (const Case c : {Case{"SHOOTER", false}, Case{"office", false}, Case{"Shooter", true},
                         Case{"sHOOTER", true}, Case{"Office", true}}) {
        SCOPED_TRACE(c.typed);
        h::ModalScript script;
        QString said;
        QString kept;
        script.then([&](ui::WindowBase& dialog) {
            ASSERT_TRUE(h::typeInto(dialog, "edit_name", c.typed));
            h::click(dialog, "btn_ok");
            // Read after the warning has closed and before the dialog does: a refusal must leave
            // the typed text in place for correction.
            kept = dialog.find<ui::Edit>("edit_name")->text();
            // The refused dialog is still open, so without this click the ask call would not
            // return.
            h::click(dialog, "btn_cancel");
        });
        script.then(readBox(said));
        const auto result = c.renaming ? CMS_2_ProfileName::askRenamedProfileName(nullptr, store_)
                                       : CMS_2_ProfileName::askNewProfileName(nullptr, store_);
        // This nullopt comes from the cancel click. The refusal itself is shown by the warning
        // text below.
        EXPECT_EQ(result, std::nullopt);
        EXPECT_EQ(said, "MsgWnd:warn_name_2_text");
        EXPECT_EQ(kept, c.typed);
    }
}

TEST_F(ProfileNameTest, RenameStartsWithTheCurrentNameAndTakesANewOne) {
    h::ModalScript script;
    QString startedWith;
    script.then([&](ui::WindowBase& dialog) {
        // Must be read before typing, which replaces the content: the result is "Shooter 2", not
        // "ShooterShooter 2".
        startedWith = dialog.find<ui::Edit>("edit_name")->text();
        EXPECT_EQ(dialog.findControl("title_string")->text(), "profile_name_2_text");
        ASSERT_TRUE(h::typeInto(dialog, "edit_name", "Shooter 2"));
        h::click(dialog, "btn_ok");
    });
    EXPECT_EQ(CMS_2_ProfileName::askRenamedProfileName(nullptr, store_),
              std::optional<std::u16string>(u"Shooter 2"));
    EXPECT_EQ(startedWith, "Shooter");
}

TEST_F(ProfileNameTest, TheFieldKeepsNamesWithinNinetyNineUnits) {
    h::ModalScript script;
    script.then([&](ui::WindowBase& dialog) {
        // Of the 120 units typed the field keeps 99 and drops the last 21, without a warning.
        ASSERT_TRUE(h::typeInto(dialog, "edit_name", QString(120, u'n')));
        EXPECT_EQ(dialog.find<ui::Edit>("edit_name")->text().size(), 99);
        h::click(dialog, "btn_ok");
    });
    const auto name = CMS_2_ProfileName::askNewProfileName(nullptr, store_);
    ASSERT_TRUE(name.has_value());
    EXPECT_EQ(name->size(), 99u);
    ProfileRecord record{};
    EXPECT_TRUE(copyToField(record.name, *name)); // fits the record's field

    // A longer start text (a name from elsewhere) is cut to fit as well.
    h::ModalScript again;
    again.thenClick("btn_ok");
    // Nothing is typed here, so the cut from 150 to 99 units must be made on the start text
    // itself.
    const auto kept = CMS_2_ProfileName::ask(nullptr, "profile_name_2_text", std::u16string(150, u'x'), {});
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->size(), 99u);
}

TEST_F(ProfileNameTest, CancelAndTheCloseButtonReturnNothing) {
    for (const char* button : {"btn_cancel", "btn_exit"}) {
        h::ModalScript script;
        script.then([&](ui::WindowBase& dialog) {
            // With a name in the field, nullopt can only mean that the dialog was left, not that
            // there was nothing to return.
            h::typeInto(dialog, "edit_name", "Unused");
            h::click(dialog, button);
        });
        EXPECT_EQ(CMS_2_ProfileName::askNewProfileName(nullptr, store_), std::nullopt) << button;
        // Shows that the dialog did open; a call that returned nullopt at once would otherwise
        // pass as well.
        EXPECT_EQ(script.ran(), 1);
        EXPECT_EQ(script.unscripted(), 0);
    }
}

} // namespace
} // namespace velkaro::test
