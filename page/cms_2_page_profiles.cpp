// SPDX-License-Identifier: GPL-3.0-or-later
// The profile list of the page: selecting, adding, deleting, renaming and resetting profiles,
// and the file dialogs of their export and import.
#include "page/cms_2_page.h"

#include "page/cms_2_page_parts.h"
#include "page/profile_name_wnd.h"
#include "platform/debug_log.h"
#include "profiles/profile_defaults.h"
#include "profiles/profile_files.h"
#include "texts/utf16.h"
#include "ui/file_dialogs.h"
#include "ui/list_control.h"
#include "ui/msg_wnd.h"
#include "ui/resource_manager.h"
#include "ui/window_base.h"

namespace velkaro {

namespace {

using page_parts::fromU16;

} // namespace

// Rebuilds the rows in the store's order. The other methods here use a row number as a store
// position, so the two must never get out of step.
void CMS_2_Page::fillProfileList() {
    if (!c_.profiles) return;
    c_.profiles->removeAll();
    for (const std::u16string& name : store_->profileNames())
        c_.profiles->addTextItem(fromU16(name), kProfileRowHeight);
    c_.profiles->selectItem(store_->currentProfile(), false);
}

// ---- profile list ----

void CMS_2_Page::selectProfile(int position) {
    // If the store refuses the position, the page is not refreshed and nothing is applied.
    if (!store_->selectProfile(position)) return;
    refresh();
    // Must be set before requestApply, so that the apply sends the whole profile and not just the
    // differences.
    store_->setFullApplyPending();
    requestApply();
}

// With apply false the profile is selected in the store and shown on the page, but no apply is
// requested.
void CMS_2_Page::chooseProfile(int position, bool apply) {
    if (!started_ || position < 0 || size_t(position) >= store_->profileCount()) return;
    if (c_.profiles) c_.profiles->selectItem(position, false);
    if (apply) return selectProfile(position);
    if (!store_->selectProfile(position)) return;
    refresh();
}

void CMS_2_Page::switchProfile(int position) {
    if (!started_ || position < 0 || size_t(position) >= store_->profileCount()) return;
    // Switching to the profile already in use would send nothing new, so it ends here.
    if (position == store_->currentProfile()) return;
    // The mouse holds the last profile sent: only what differs from it goes out, unless a whole
    // apply is due anyway.
    const bool wholeDue = store_->fullApplyPending();
    if (!store_->selectProfile(position)) return;
    // Taking the flag clears a whole-apply mark raised by the selection itself. If one was due
    // beforehand it is left in place, since the mouse still needs it.
    if (!wholeDue) (void)store_->takeFullApplyPending();
    if (c_.profiles) c_.profiles->selectItem(position, false);
    refresh();
    requestApply();
}

// For a profile that is already in the store. The row goes at the end, so the position is expected
// to be the last one, and the selection is put back on the current profile because adding does not
// switch to it.
void CMS_2_Page::listAddedProfile(int position) {
    if (!c_.profiles || position < 0) return;
    c_.profiles->addTextItem(fromU16(fieldText(store_->profileAt(size_t(position)).name)), kProfileRowHeight);
    c_.profiles->selectItem(store_->currentProfile(), false);
}

void CMS_2_Page::addProfile() {
    const std::optional<std::u16string> name = askProfileName("profile_name_1_text", false);
    if (!name) return;
    ProfileRecord record = newProfileRecord();
    copyToField(record.name, *name);
    // The store is extended before the list, so that the new row already has a record behind it
    // when it is selected.
    const int position = store_->appendProfile(record);
    if (c_.profiles) {
        c_.profiles->addTextItem(fromU16(*name), kProfileRowHeight);
        // Here the selection is meant to be reported: onItemSelect then runs selectProfile, which
        // the other branch calls directly.
        c_.profiles->selectItem(position, true);
    } else {
        selectProfile(position);
    }
}

void CMS_2_Page::deleteProfile() {
    // At least one profile always remains, so there is a current one for the rest of the page to
    // read.
    if (store_->profileCount() < 2) return showMessage("one_profile_text");
    if (!confirm("delete_profile_text")) return;
    // Kept in a local because removing the profile can change the store's current position, while
    // the list still has to drop the old row.
    const int c = store_->currentProfile();
    if (!store_->removeProfile(c)) return;
    if (c_.profiles) {
        c_.profiles->removeAt(c);
        // The row that moved up takes the place of the deleted one, or the row before it if the
        // last was deleted. Of three profiles, deleting 0 selects 0, and deleting 2 leaves a count
        // of 2 and selects 1.
        const int next = c < c_.profiles->count() ? c : c - 1;
        c_.profiles->selectItem(next, true);
    } else {
        selectProfile(store_->currentProfile());
    }
}

void CMS_2_Page::renameProfile() {
    const std::optional<std::u16string> name = askProfileName("profile_name_2_text", true);
    if (!name) return;
    // Taken before the rename, which overwrites it; the callback below needs both names.
    const std::u16string before(fieldText(store_->currentCopy().name));
    if (!store_->renameCurrent(*name)) return;
    if (c_.profiles) c_.profiles->setItemText(store_->currentProfile(), fromU16(*name));
    // Called only after the store has accepted the new name; the callback is optional.
    if (profileRenamed_) profileRenamed_(before, *name);
    // A failure is told by the store's listener, with the file and the cause.
    (void)store_->saveSettings();
}

void CMS_2_Page::resetProfile() {
    if (!confirm("restore_text")) return;
    store_->editCurrent([](ProfileRecord& p) { resetProfileDefaults(p); });
    refresh();
    // A reset can change any setting, so the whole profile is marked to be sent.
    store_->setFullApplyPending();
    requestApply();
}

namespace {
// Shared by export and import. Both spellings of the extension are listed because file names on
// Linux are case-sensitive.
ui::FileDialogRequest profileFileRequest(const char* titleKey) {
    ui::FileDialogRequest r;
    r.title = ui::ResourceManager::instance().text(QString::fromLatin1(titleKey));
    r.filterName = QStringLiteral("Profile Flie");
    r.patterns = QStringLiteral("*.pro *.PRO");
    return r;
}
} // namespace

void CMS_2_Page::exportProfile() {
    ui::FileDialogRequest request = profileFileRequest("export_profile_title_text");
    request.defaultSuffix = QStringLiteral("pro");
    const std::optional<QString> path =
        ui::FileDialogs::current().saveFile(setup_.window->nativeWindow(), request);
    if (!path) return;
    // The namespace is needed: inside the class, the plain name would find this member function
    // instead of the free one. The same holds for importProfile below.
    const FileResult result = velkaro::exportProfile(path->toStdString(), store_->currentCopy());
    if (!result.ok()) {
        debugLog("profile export failed: " + result.message);
        showMessage("export_failed_text");
    }
}

void CMS_2_Page::importProfile() {
    const std::optional<QString> path = ui::FileDialogs::current().openFile(
        setup_.window->nativeWindow(), profileFileRequest("import_profile_title_text"));
    if (!path) return;
    const ProfileImportResult result = velkaro::importProfile(path->toStdString(), *store_, *macros_);
    if (!result.ok()) {
        // The cause goes to the log, while the user sees one general message.
        debugLog("profile import failed: " + result.message);
        return showMessage("import_failed_text");
    }
    // A failed save is told by the store's listener; the import stays in memory for the next save.
    if (c_.profiles) {
        c_.profiles->addTextItem(fromU16(result.name), kProfileRowHeight);
        // Selecting the new row with a report makes the imported profile the current one, just as
        // addProfile does.
        c_.profiles->selectItem(result.position, true);
    } else {
        selectProfile(result.position);
    }
}

void CMS_2_Page::showMessage(const char* messageKey) {
    CMsgWnd::inform(setup_.window, QStringLiteral("warning_title_text"), QString::fromLatin1(messageKey));
}

bool CMS_2_Page::confirm(const char* messageKey) {
    // Only a result of 1 counts as consent; any other leaves the caller's data untouched.
    return CMsgWnd::run(setup_.window, QStringLiteral("warning_title_text"),
                        QString::fromLatin1(messageKey)) == 1;
}

// ---- dialogs ----

std::optional<std::u16string> CMS_2_Page::askProfileName(const char* promptKey, bool renaming) {
    (void)promptKey; // each of the two uses has its own prompt
    return renaming ? CMS_2_ProfileName::askRenamedProfileName(setup_.window, *store_)
                    : CMS_2_ProfileName::askNewProfileName(setup_.window, *store_);
}

} // namespace velkaro
