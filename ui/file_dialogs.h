// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The open and save dialogs behind one seam: the program shows QFileDialog, tests answer with the
// path they want (or a cancel). User-interface thread only.

#include <QString>

#include <optional>

class QWidget;

namespace velkaro::ui {

struct FileDialogRequest {
    QString title;         // shown in the dialog's title bar
    QString filterName;    // "Profile Flie"
    QString patterns;      // "*.pro *.PRO"
    QString defaultSuffix; // added to a name typed without it; empty for none
    QString folder;        // the folder it opens in; empty for the last one used
};

class FileDialogs {
  public:
    virtual ~FileDialogs() = default;
    // The chosen path; nothing when the user cancelled. The open dialog accepts only an existing
    // file; the save dialog asks before overwriting one.
    virtual std::optional<QString> openFile(QWidget* owner, const FileDialogRequest& request) = 0;
    virtual std::optional<QString> saveFile(QWidget* owner, const FileDialogRequest& request) = 0;

    // The dialogs in use: QFileDialog unless a test set its own (null goes back to QFileDialog).
    static FileDialogs& current();
    static void setCurrent(FileDialogs* dialogs);
};

} // namespace velkaro::ui
