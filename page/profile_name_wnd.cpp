// SPDX-License-Identifier: GPL-3.0-or-later
#include "page/profile_name_wnd.h"

#include "profiles/profile_record.h"
#include "profiles/settings_store.h"
#include "profiles/unique_names.h"
#include "texts/utf16.h"
#include "ui/controls.h"
#include "ui/msg_wnd.h"
#include "ui/window_constants.h"

namespace velkaro {

namespace {

// The length is passed explicitly because a view need not end in a NUL; without it fromUtf16 would
// scan on for one.
QString fromU16(std::u16string_view text) {
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

// What the name field holds without its terminator.
constexpr size_t kNameUnits = kProfileNameCapacity - 1;

} // namespace

CMS_2_ProfileName::CMS_2_ProfileName() = default;
CMS_2_ProfileName::~CMS_2_ProfileName() = default;

// Reads promptKey and initialName, so both must be set by the time it runs. The title and the edit
// are used only when found; the buttons are merely kept for OnClick to compare with.
void CMS_2_ProfileName::initWindow() {
    ok_ = findControl(QStringLiteral("btn_ok"));
    cancel_ = findControl(QStringLiteral("btn_cancel"));
    exit_ = findControl(QStringLiteral("btn_exit"));
    title_ = findControl(QStringLiteral("title_string"));
    edit_ = find<ui::Edit>(QStringLiteral("edit_name"));
    if (title_) {
        title_->setTextIsKey(true);
        title_->setText(promptKey);
    }
    if (edit_) {
        // However long the layout lets it be, the field holds 99 code units.
        if (edit_->maxChar() <= 0 || edit_->maxChar() > int(kNameUnits)) edit_->setMaxChar(int(kNameUnits));
        // The starting text is cut to the field's own limit, then selected whole so that typing
        // replaces it.
        edit_->setText(fromU16(shortenToUnits(initialName, kNameUnits)));
        edit_->setSelAll();
        edit_->lineEdit()->setFocus(Qt::OtherFocusReason);
    }
}

void CMS_2_ProfileName::OnClick(ui::Notification& n) {
    // A button that was not found is a null pointer, so without this check a null sender would
    // match it and could run accept().
    if (n.sender == nullptr) return;
    if (n.sender == ok_) return accept();
    if (n.sender == cancel_ || n.sender == exit_) close(0);
}

// Both refusals return without calling close, which keeps the modal loop in ask running. Only the
// last path stores the name and ends with 1.
void CMS_2_ProfileName::accept() {
    if (edit_ == nullptr) return;
    const std::u16string text = edit_->text().toStdU16String();
    // Names are taken as typed: not trimmed, so a name of blanks is a name.
    if (text.empty()) {
        CMsgWnd::inform(this, QStringLiteral("warning_title_text"), QStringLiteral("warn_name_1_text"));
        return;
    }
    // Shortened before the duplicate test, so the name tested is exactly the name returned: a
    // 120-unit text is looked up in its cut form.
    const std::u16string name(shortenToUnits(text, kNameUnits));
    // Calling an empty std::function throws, hence the test before the call.
    if (nameTaken && nameTaken(name)) {
        CMsgWnd::inform(this, QStringLiteral("warning_title_text"), QStringLiteral("warn_name_2_text"));
        return;
    }
    acceptedName = name;
    close(1);
}

std::optional<std::u16string> CMS_2_ProfileName::ask(ui::WindowBase* parent, const QString& promptKey,
                                                     std::u16string_view initialName, NameTaken nameTaken) {
    CMS_2_ProfileName dialog;
    dialog.promptKey = promptKey;
    dialog.initialName = std::u16string(initialName);
    dialog.nameTaken = std::move(nameTaken);
    if (!dialog.create(parent, QString(), ui::WS_POPUP | ui::WS_VISIBLE, ui::WS_EX_TOOLWINDOW, 0, 0, 800,
                       800))
        return std::nullopt;
    dialog.centerWindow();
    // Any result but 1 counts as cancelled, including the 0 that OnClick passes to close.
    if (dialog.showModal() != 1) return std::nullopt;
    return dialog.acceptedName;
}

std::optional<std::u16string> CMS_2_ProfileName::askNewProfileName(ui::WindowBase* parent,
                                                                   const SettingsStore& store) {
    // Capturing the store by reference is enough, since ask returns only after the dialog is done
    // with the test.
    return ask(parent, QStringLiteral("profile_name_1_text"), {},
               [&store](std::u16string_view name) { return store.findName(name); });
}

std::optional<std::u16string> CMS_2_ProfileName::askRenamedProfileName(ui::WindowBase* parent,
                                                                       const SettingsStore& store) {
    // This local copy outlives the ask call, which takes its own copy of the name.
    const ProfileRecord current = store.currentCopy();
    // The own name is in the list, so renaming to it, or to it in another case, is refused.
    return ask(parent, QStringLiteral("profile_name_2_text"), fieldText(current.name),
               [&store](std::u16string_view name) { return store.findName(name); });
}

} // namespace velkaro
