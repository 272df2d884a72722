// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/file_dialogs.h"

#include <QFileDialog>

namespace velkaro::ui {

namespace {

// Answers open and save requests with Qt's own file dialog until a replacement is set. Both
// requests configure a dialog on the stack and hand it to one shared run step, which sets the
// look, blocks until the user is done and turns the outcome into a path or nothing.
class QtFileDialogs final : public FileDialogs {
  public:
    std::optional<QString> openFile(QWidget* owner, const FileDialogRequest& r) override {
        QFileDialog dialog(owner, r.title, r.folder, nameFilter(r));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        return run(dialog);
    }
    std::optional<QString> saveFile(QWidget* owner, const FileDialogRequest& r) override {
        QFileDialog dialog(owner, r.title, r.folder, nameFilter(r));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(r.defaultSuffix);
        return run(dialog);
    }

  private:
    static QString nameFilter(const FileDialogRequest& r) {
        // Qt takes the patterns from the parentheses. Filling both places in one arg() call keeps
        // a "%2" inside the filter name as plain text.
        return QStringLiteral("%1 (%2)").arg(r.filterName, r.patterns);
    }
    static std::optional<QString> run(QFileDialog& dialog) {
        // The platform's own dialogs ignore our skin and may not exist under a bare X server.
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.setOption(QFileDialog::ReadOnly, false);
        dialog.setStyleSheet(skin::styleSheet());
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        const QStringList files = dialog.selectedFiles();
        if (files.isEmpty() || files.front().isEmpty()) return std::nullopt;
        return files.front();
    }
};

FileDialogs* overrideDialogs = nullptr;

} // namespace

FileDialogs& FileDialogs::current() {
    static QtFileDialogs qtDialogs;
    return overrideDialogs != nullptr ? *overrideDialogs : qtDialogs;
}

void FileDialogs::setCurrent(FileDialogs* dialogs) {
    // Only the pointer is kept: the caller owns the replacement and must reset this before
    // destroying it.
    overrideDialogs = dialogs;
}

} // namespace velkaro::ui
