// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/app_profiles_wnd.h"

#include "profiles/app_rules.h"
#include "profiles/settings_store.h"
#include "service/app_profile_switcher.h"
#include "texts/utf16.h"
#include "ui/controls.h"
#include "ui/list_control.h"
#include "ui/msg_wnd.h"
#include "ui/resource_manager.h"
#include "ui/window_constants.h"

namespace velkaro {

namespace {

// Shows the application rules and turns each user action into an edit of them. OnClick and Notify
// build a small edit function and pass it to change(), which applies it to a copy of the rules,
// hands the copy to the switcher and redraws through fill(). The controls thus hold no rules of
// their own: what they show is read back from the switcher and the profile store. Rows are tied to
// data by position alone, so the combos and the vectors behind them have to keep the same order.
QString q(std::u16string_view s) {
    return QString::fromStdU16String(std::u16string(s));
}

QString text(const char* key) {
    return ui::ResourceManager::instance().text(QString::fromLatin1(key));
}

} // namespace

CAppProfilesWnd::CAppProfilesWnd(AppProfileSwitcher& switcher, const SettingsStore& store)
    : switcher_(switcher), store_(store) {}

CAppProfilesWnd::~CAppProfilesWnd() = default;

void CAppProfilesWnd::initWindow() {
    // The members used in calls are tested for null before use, so a layout may leave controls
    // out.
    switch_ = find<ui::CheckBox>(QStringLiteral("app_switch"));
    note_ = findControl(QStringLiteral("app_note"));
    defaultCombo_ = find<ui::Combo>(QStringLiteral("app_default_combo"));
    rules_ = find<ui::List>(QStringLiteral("app_rule_list"));
    windows_ = find<ui::Combo>(QStringLiteral("app_window_combo"));
    name_ = find<ui::Edit>(QStringLiteral("app_name_edit"));
    profiles_ = find<ui::Combo>(QStringLiteral("app_profile_combo"));
    up_ = findControl(QStringLiteral("app_rule_up"));
    down_ = findControl(QStringLiteral("app_rule_down"));
    remove_ = findControl(QStringLiteral("app_rule_remove"));
    add_ = findControl(QStringLiteral("app_rule_add"));
    close_ = findControl(QStringLiteral("btn_close"));
    exit_ = findControl(QStringLiteral("btn_exit"));
    fill();
    fillWindows();
}

// Rebuilds the controls from the saved state. change() calls it after success and failure alike,
// so a rejected edit disappears from the display.
void CAppProfilesWnd::fill() {
    const AppRules& rules = switcher_.rules();
    const std::vector<std::u16string> names = store_.profileNames();
    if (switch_) switch_->setCheck(rules.enabled, false);
    if (note_) {
        // Whether switching can work here at all, before the user counts on it.
        note_->setTextIsKey(true);
        note_->setText(switcher_.available() ? QStringLiteral("app_wayland_text")
                                             : QStringLiteral("app_unavailable_text"));
    }
    if (defaultCombo_) {
        defaultCombo_->removeAll();
        defaultCombo_->addItem(QStringLiteral("app_keep_text"), true);
        int selected = 0;
        for (size_t i = 0; i < names.size(); ++i) {
            defaultCombo_->addItem(q(names[i]));
            // Row 0 is the "keep" entry, so profile i sits at row i + 1: names[2] selects row 3. A
            // default profile that no longer exists leaves row 0 selected.
            if (!rules.keepCurrent && equalsIgnoreCase(names[i], rules.defaultProfile)) selected = int(i) + 1;
        }
        defaultCombo_->selectItem(selected, false);
    }
    if (rules_) {
        // Read before removeAll(), which drops the rows, and restored below if that position still
        // exists.
        const int keep = rules_->currentSelection();
        rules_->removeAll();
        for (const AppRule& rule : rules.rules) {
            QString row = q(rule.application) + QStringLiteral("  →  ") + q(rule.profile);
            // A rule whose profile is gone stays in the list and is marked, so the user can see
            // and remove it.
            if (!store_.findNamePosition(rule.profile)) row += QStringLiteral("  ") + text("app_broken_text");
            rules_->addTextItem(row, 22);
        }
        if (keep >= 0 && keep < rules_->count()) rules_->selectItem(keep, false);
    }
    if (profiles_) {
        // With nothing selected yet this starts at the first profile; the min below pulls the
        // position back when the list has become shorter.
        const int keep = std::max(0, profiles_->currentSelection());
        profiles_->removeAll();
        for (const std::u16string& name : names)
            profiles_->addItem(q(name));
        profiles_->selectItem(std::min(keep, profiles_->count() - 1), false);
    }
}

// Row r of the combo belongs to windowNames_[r - 1], because row 0 stands for a typed name. A
// window that is skipped must therefore add to neither. Filled once from initWindow(), so windows
// opened later do not appear.
void CAppProfilesWnd::fillWindows() {
    if (!windows_) return;
    windows_->removeAll();
    windowNames_.clear();
    windows_->addItem(QStringLiteral("app_typed_text"), true);
    if (ActiveWindowWatch* watch = switcher_.watch()) {
        for (const OpenWindow& w : watch->openWindows()) {
            // The class name comes first and the instance is the fallback; a window with neither
            // has no name to offer for a rule.
            const std::u16string& app =
                !w.identity.className.empty() ? w.identity.className : w.identity.instance;
            if (app.empty()) continue;
            windows_->addItem(q(app) + (w.title.empty() ? QString() : QStringLiteral(" — ") + q(w.title)));
            windowNames_.push_back(app);
        }
    }
    windows_->selectItem(0, false);
}

// edit works on a copy, so the switcher's rules change only if saving succeeds. With selectAfter
// at -1 the row that fill() kept stays selected.
void CAppProfilesWnd::change(const std::function<void(AppRules&)>& edit, int selectAfter) {
    AppRules rules = switcher_.rules();
    edit(rules);
    if (const std::string error = switcher_.setRules(rules); !error.empty()) {
        CMsgWnd::inform(this, QStringLiteral("warning_title_text"), QStringLiteral("save_failed_text"));
        fill(); // back to what is saved
        return;
    }
    fill();
    // fill() restores the old position, but a moved rule has a new one.
    if (rules_ && selectAfter >= 0 && selectAfter < rules_->count()) rules_->selectItem(selectAfter, false);
}

void CAppProfilesWnd::addRule() {
    std::u16string app;
    // An open window chosen in the combo wins over the typed name, which counts only while row 0
    // is selected.
    if (windows_ && windows_->currentSelection() > 0 &&
        size_t(windows_->currentSelection()) <= windowNames_.size())
        app = windowNames_[size_t(windows_->currentSelection() - 1)];
    else if (name_)
        app = name_->text().trimmed().toStdU16String();
    if (app.empty()) {
        CMsgWnd::inform(this, QStringLiteral("warning_title_text"), QStringLiteral("app_name_missing_text"));
        return;
    }
    const std::vector<std::u16string> names = store_.profileNames();
    const int p = profiles_ ? profiles_->currentSelection() : -1;
    // The profile combo was filled in the order of profileNames(), so its row is an index into
    // names; the check covers no selection and a list that has become shorter.
    if (p < 0 || size_t(p) >= names.size()) return;
    const std::u16string profile = names[size_t(p)];
    int added = 0;
    change(
        [&](AppRules& r) {
            if (r.rules.size() >= kAppRulesMax) return;
            r.rules.push_back({app.substr(0, kAppNameMax), profile});
            added = int(r.rules.size()) - 1;
        },
        -1);
    if (rules_) rules_->selectItem(added, false);
    if (name_) name_->setText(QString());
}

void CAppProfilesWnd::OnClick(ui::Notification& n) {
    // Controls missing from the layout are null here, and a null sender would compare equal to
    // them.
    if (n.sender == nullptr) return;
    if (n.sender == close_ || n.sender == exit_) return close(1);
    const int at = rules_ ? rules_->currentSelection() : -1;
    const int count = int(switcher_.rules().rules.size());
    if (n.sender == add_) return addRule();
    // Adding and closing need no selected rule; everything below does.
    if (at < 0 || at >= count) return;
    // The selection stays at the same position or falls back to the new last row: removing row 3
    // of 4 selects min(3, 2) = 2, and removing the only rule gives -1, no selection.
    if (n.sender == remove_)
        return change([at](AppRules& r) { r.rules.erase(r.rules.begin() + at); }, std::min(at, count - 2));
    // Up from row 0 gives -1 and down from the last row gives count; both are refused below.
    const int to = n.sender == up_ ? at - 1 : n.sender == down_ ? at + 1 : -1;
    if ((n.sender == up_ || n.sender == down_) && to >= 0 && to < count)
        change([at, to](AppRules& r) { std::swap(r.rules[size_t(at)], r.rules[size_t(to)]); }, to);
}

void CAppProfilesWnd::Notify(ui::Notification& n) {
    if (n.type == QLatin1String("checkclick") && n.sender == switch_ && switch_) {
        const bool on = switch_->isChecked();
        return change([on](AppRules& r) { r.enabled = on; });
    }
    if (n.type == QLatin1String("itemselect") && n.sender == defaultCombo_ && defaultCombo_) {
        const int chosen = int(n.wParam);
        const std::vector<std::u16string> names = store_.profileNames();
        return change([&](AppRules& r) {
            // Row 0, or a row beyond the profiles, means keeping the current profile; row 2 picks
            // names[1].
            r.keepCurrent = chosen <= 0 || size_t(chosen) > names.size();
            r.defaultProfile = r.keepCurrent ? std::u16string() : names[size_t(chosen - 1)];
        });
    }
    ui::WindowBase::Notify(n);
}

void CAppProfilesWnd::run(ui::WindowBase* parent, AppProfileSwitcher& switcher, const SettingsStore& store) {
    // Lives on the stack, which is enough because showModal() returns only after the dialog has
    // closed.
    CAppProfilesWnd dialog(switcher, store);
    if (!dialog.create(parent, QString(), ui::WS_POPUP | ui::WS_VISIBLE, ui::WS_EX_TOOLWINDOW, 0, 0, 800,
                       800))
        return;
    dialog.centerWindow();
    (void)dialog.showModal();
}

} // namespace velkaro
