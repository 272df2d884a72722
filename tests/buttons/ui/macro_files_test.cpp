// SPDX-License-Identifier: GPL-3.0-or-later
// Export and import of .macro files from the editor, through the file-dialog seam, and what the
// user is told when a file cannot be written or read.

#include "macro_editor_fixture.h"

#include "texts/utf16.h"
#include "ui/list_control.h"

#include <cstring>
#include <filesystem>
#include <fstream>

namespace velkaro::buttons_ui_test {
namespace {

namespace h = velkaro::ui::testing;

class MacroFilesTest : public MacroEditorTest {
  protected:
    std::string outside(const std::string& name) const { return folder_.path() + "/" + name; }
    void writeFile(const std::string& path, const void* data, size_t size) const {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(static_cast<const char*>(data), std::streamsize(size));
    }
    // Runs the click and answers the message box it opens, if any; returns the message key shown.
    QString clickAndReadMessage(const QString& button) {
        h::ModalScript script;
        QString message;
        script.then([&](ui::WindowBase& box) {
            if (ui::Control* m = box.findControl("warning")) message = m->text();
            h::click(box, "btn_ok");
        });
        EXPECT_TRUE(click(button));
        return message;
    }
    std::vector<std::byte> macroFileBytes() const {
        std::ifstream in(macroPath(), std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::byte> out(bytes.size());
        std::memcpy(out.data(), bytes.data(), bytes.size());
        return out;
    }
};

TEST_F(MacroFilesTest, ExportWritesTheSelectedMacroAsItIsStored) {
    const MacroRecord jump = macroOf(u"Jump", {{0x04, 1, 20}, {0x04, 2, 1}});
    seed({macroOf(u"Other", {}), jump});
    open();
    // Without a current macro there is nothing to export.
    ASSERT_TRUE(click("ms_2_macro_export_btn"));
    EXPECT_EQ(dialogs_.saved, 0);

    ASSERT_TRUE(selectMacro(1));
    dialogs_.answer = std::nullopt; // cancelled
    ASSERT_TRUE(click("ms_2_macro_export_btn"));
    EXPECT_EQ(dialogs_.saved, 1);
    EXPECT_EQ(dialogs_.last.filterName, "Macro Flie");
    EXPECT_EQ(dialogs_.last.patterns, "*.macro *.MACRO");
    EXPECT_EQ(dialogs_.last.defaultSuffix, "macro");
    EXPECT_EQ(dialogs_.last.folder.toStdString(), folder_.dataFolder());

    const std::string target = outside("jump.macro");
    dialogs_.answer = QString::fromStdString(target);
    EXPECT_TRUE(clickAndReadMessage("ms_2_macro_export_btn").isEmpty());
    ASSERT_EQ(std::filesystem::file_size(target), sizeof(MacroRecord));
    MacroRecord written{};
    std::ifstream(target, std::ios::binary).read(reinterpret_cast<char*>(&written), sizeof written);
    EXPECT_EQ(std::memcmp(&written, &stored()[1], sizeof written), 0);
    EXPECT_EQ(std::memcmp(&written, &jump, sizeof written), 0);
}

TEST_F(MacroFilesTest, AnExportThatCannotBeWrittenTellsTheUserAndChangesNothing) {
    seed({macroOf(u"Jump", {{0x04, 1, 20}})});
    open();
    ASSERT_TRUE(selectMacro(0));
    const auto before = macroFileBytes();
    // A folder stands where the file should go.
    const std::string target = outside("taken.macro");
    std::filesystem::create_directories(target);
    dialogs_.answer = QString::fromStdString(target);
    EXPECT_EQ(clickAndReadMessage("ms_2_macro_export_btn"), "macro_export_failed_text");
    EXPECT_TRUE(std::filesystem::is_directory(target));
    EXPECT_EQ(macroFileBytes(), before);
    EXPECT_EQ(editor().currentPosition(), 0);
}

TEST_F(MacroFilesTest, ImportAddsTheMacroUnderAUniqueNameAndSelectsIt) {
    seed({macroOf(u"Jump", {}), macroOf(u"Spin", {})});
    open();
    MacroRecord file = macroOf(u"JUMP", {{0x05, 1, 30}, {0x05, 2, 1}});
    file.loopCount = 3; // taken as it is
    const std::string path = outside("in.macro");
    writeFile(path, &file, sizeof file);

    dialogs_.answer = QString::fromStdString(path);
    EXPECT_TRUE(clickAndReadMessage("ms_2_macro_import_btn").isEmpty());
    EXPECT_EQ(dialogs_.opened, 1);
    EXPECT_EQ(dialogs_.last.filterName, "Macro Flie");
    EXPECT_EQ(dialogs_.last.patterns, "*.macro *.MACRO");
    EXPECT_TRUE(dialogs_.last.defaultSuffix.isEmpty());
    EXPECT_EQ(dialogs_.last.folder.toStdString(), folder_.dataFolder());

    const auto macros = stored();
    ASSERT_EQ(macros.size(), 3u);
    EXPECT_EQ(std::filesystem::file_size(macroPath()), 3 * sizeof(MacroRecord));
    MacroRecord expected = file;
    std::memset(expected.name, 0, sizeof expected.name);
    copyToField(expected.name, u"JUMP_1");
    EXPECT_EQ(std::memcmp(&macros[2], &expected, sizeof expected), 0) << describe(macros[2]);
    auto* list = editor().find<ui::List>("ms_2_macro_list");
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->itemAt(2)->shownText(), "JUMP_1");
    EXPECT_EQ(list->itemAt(2)->fixedHeight(), 30);
    EXPECT_EQ(list->currentSelection(), 2);
    EXPECT_EQ(editor().currentPosition(), 2);
    EXPECT_EQ(stepRows(), 2);
    EXPECT_EQ(editText("ms_2_macro_name_edit"), "JUMP_1");
}

TEST_F(MacroFilesTest, AnImportThatCannotBeSavedSaysSoInABoxThatOnlyInformsAndKeepsTheMacro) {
    seed({macroOf(u"Jump", {})});
    open();
    MacroRecord file = macroOf(u"Spin", {{0x05, 1, 30}, {0x05, 2, 1}});
    const std::string path = outside("spin.macro");
    writeFile(path, &file, sizeof file);
    // macro.data cannot be replaced: a folder has taken its place.
    std::filesystem::remove(macroPath());
    std::filesystem::create_directories(macroPath() + "/taken");
    dialogs_.answer = QString::fromStdString(path);
    QString message;
    bool cancelShown = true;
    h::ModalScript script;
    script.then([&](ui::WindowBase& box) {
        if (ui::Control* m = box.findControl("warning")) message = m->text();
        ui::Control* cancel = box.findControl("btn_cancel");
        cancelShown = cancel != nullptr && cancel->isVisible();
        h::click(box, "btn_ok");
    });
    ASSERT_TRUE(click("ms_2_macro_import_btn"));
    EXPECT_EQ(message, "save_failed_text");
    EXPECT_FALSE(cancelShown) << "a box that only informs has one button";
    auto* list = editor().find<ui::List>("ms_2_macro_list");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->itemAt(1)->shownText(), "Spin");
    EXPECT_EQ(editor().currentPosition(), 1);
    std::filesystem::remove_all(macroPath());
}

// Export and import failures inform: one button.
TEST_F(MacroFilesTest, TheEditorsFailureMessagesShowOneButton) {
    seed({macroOf(u"Jump", {{0x04, 1, 20}})});
    open();
    ASSERT_TRUE(selectMacro(0));
    std::filesystem::create_directories(outside("taken.macro"));
    for (const char* button : {"ms_2_macro_export_btn", "ms_2_macro_import_btn"}) {
        SCOPED_TRACE(button);
        dialogs_.answer = QString::fromStdString(
            outside(std::string(button) == "ms_2_macro_export_btn" ? "taken.macro" : "missing.macro"));
        int shown = -1;
        h::ModalScript script;
        script.then([&](ui::WindowBase& box) {
            ui::Control* cancel = box.findControl("btn_cancel");
            shown = cancel != nullptr && cancel->isVisible() ? 2 : 1;
            h::click(box, "btn_ok");
        });
        ASSERT_TRUE(click(button));
        EXPECT_EQ(shown, 1);
    }
}

TEST_F(MacroFilesTest, AFileTheCoreRefusesTellsTheUserAndChangesNothing) {
    seed({macroOf(u"Jump", {{0x04, 1, 20}})});
    open();
    ASSERT_TRUE(selectMacro(0));
    const auto before = macroFileBytes();
    const std::string shortFile = outside("short.macro");
    const char half[100] = {'x'};
    writeFile(shortFile, half, sizeof half);
    const std::string folderInstead = outside("folder.macro");
    std::filesystem::create_directories(folderInstead);

    for (const std::string& path : {outside("missing.macro"), shortFile, folderInstead}) {
        SCOPED_TRACE(path);
        dialogs_.answer = QString::fromStdString(path);
        EXPECT_EQ(clickAndReadMessage("ms_2_macro_import_btn"), "macro_import_failed_text");
        EXPECT_EQ(macroFileBytes(), before);
        EXPECT_EQ(editor().find<ui::List>("ms_2_macro_list")->count(), 1);
        EXPECT_EQ(editor().currentPosition(), 0);
    }
    // A cancelled dialog does nothing at all.
    dialogs_.answer = std::nullopt;
    h::ModalScript none;
    ASSERT_TRUE(click("ms_2_macro_import_btn"));
    EXPECT_EQ(none.unscripted(), 0);
    EXPECT_EQ(macroFileBytes(), before);
}

} // namespace
} // namespace velkaro::buttons_ui_test
