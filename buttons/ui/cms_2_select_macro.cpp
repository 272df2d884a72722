// SPDX-License-Identifier: GPL-3.0-or-later
#include "buttons/ui/cms_2_select_macro.h"

#include "texts/utf16.h"
#include "ui/controls.h"
#include "ui/digit_filter.h"
#include "ui/list_control.h"
#include "ui/window_constants.h"

#include <algorithm>

namespace velkaro {

namespace {

constexpr int kRowHeight = 22;

QString fromU16(std::u16string_view text) {
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

// The edit's digits as a number; no digits is 0, and a long run saturates instead of overflowing.
int loopValue(const QString& text) {
    // Reading stops at the first character that is not a digit, so "12a" gives 12 and "-5" gives
    // 0. The cap lies far above kMaxLoopCount, so a capped number is still recognised as too
    // large.
    long long value = 0;
    bool any = false;
    for (const QChar ch : text) {
        if (ch < u'0' || ch > u'9') break;
        any = true;
        value = std::min<long long>(value * 10 + (ch.unicode() - u'0'), 1'000'000);
    }
    return any ? int(value) : 0;
}

} // namespace

CMS_2_SelectMacro::CMS_2_SelectMacro(const std::vector<MacroRecord>& macros) : macros_(macros) {}
CMS_2_SelectMacro::~CMS_2_SelectMacro() = default;

// Reads the public members as inputs, so they must be set before the window is created. Each
// control may be missing from the layout and is tested before use.
void CMS_2_SelectMacro::initWindow() {
    ok_ = findControl(QStringLiteral("btn_ok"));
    cancel_ = findControl(QStringLiteral("btn_cancel"));
    exit_ = findControl(QStringLiteral("btn_exit"));
    list_ = find<ui::List>(QStringLiteral("list_macro"));
    for (size_t i = 0; i < repeat_.size(); ++i)
        repeat_[i] = find<ui::Option>(QStringLiteral("repeat_%1").arg(i + 1));
    loopRow_ = findControl(QStringLiteral("hor_loop_time"));
    loopEdit_ = find<ui::Edit>(QStringLiteral("edit_loop_time"));

    // Stored data may hold anything; the dialog opens on values it can show and send.
    if (repeatMode < 0 || repeatMode >= int(repeat_.size())) repeatMode = 0;
    loopCount = std::clamp(loopCount, kMinLoopCount, kMaxLoopCount);
    // A position outside the list becomes no selection, not the nearest macro. The negative test
    // comes first, since a negative int cast to size_t would be huge.
    if (selectedMacro < 0 || size_t(selectedMacro) >= macros_.size()) selectedMacro = -1;

    if (list_) {
        // Rows are added in the order of macros_, so a row index is also the position that
        // selectedMacro holds.
        for (const MacroRecord& macro : macros_)
            list_->addTextItem(fromU16(fieldText(macro.name)), kRowHeight);
        manager().updateNow();
    }
    // The index is in range only because repeatMode was corrected above.
    if (ui::Option* option = repeat_[size_t(repeatMode)]) option->selected(true, true);
    if (list_ && selectedMacro >= 0) {
        list_->selectItem(selectedMacro, false);
        list_->ensureVisible(selectedMacro);
    }
    if (loopEdit_) loopEdit_->setText(QString::number(loopCount));
    showRepeatMode();
}

void CMS_2_SelectMacro::showRepeatMode() {
    // Only option 0 uses the loop count. Hiding the row leaves loopCount unchanged, and choose
    // still returns it.
    if (loopRow_) loopRow_->setVisible(repeatMode == 0);
}

void CMS_2_SelectMacro::commitLoopCount() {
    if (loopEdit_ == nullptr) return;
    // An empty field reads as 0 and becomes 1, and 300 becomes 255; the field is rewritten only
    // when the value was out of range.
    const int v = loopValue(loopEdit_->text());
    if (v < kMinLoopCount) {
        loopEdit_->setText(QString::number(kMinLoopCount));
        loopCount = kMinLoopCount;
    } else if (v > kMaxLoopCount) {
        loopEdit_->setText(QString::number(kMaxLoopCount));
        loopCount = kMaxLoopCount;
    } else {
        loopCount = v;
    }
}

void CMS_2_SelectMacro::OnClick(ui::Notification& n) {
    if (n.sender == nullptr) return;
    // choose takes any result other than 1 as cancelled, and the edited members are dropped with
    // the dialog.
    if (n.sender == cancel_ || n.sender == exit_) return close(0);
    if (n.sender == ok_) {
        // The count typed last counts even when OK was reached without leaving the field.
        commitLoopCount();
        close(1);
    }
}

void CMS_2_SelectMacro::Notify(ui::Notification& n) {
    if (n.type == QLatin1String("click")) {
        WindowBase::Notify(n);
        return;
    }
    // A null sender would compare equal to a control the layout lacks. After this test, a match
    // with repeat_[i] or loopEdit_ proves that pointer can be dereferenced.
    if (n.sender == nullptr) return;
    if (n.type == QLatin1String("itemselect")) {
        if (n.sender == list_) selectedMacro = int(n.wParam);
        return;
    }
    if (n.type == QLatin1String("selectchanged")) {
        for (size_t i = 0; i < repeat_.size(); ++i) {
            // An option that reports a change but is not selected is skipped, so the mode follows
            // the option that is now on.
            if (n.sender != repeat_[i] || !repeat_[i]->isSelected()) continue;
            repeatMode = int(i);
            showRepeatMode();
        }
        return;
    }
    if (n.sender != loopEdit_) return;
    if (n.type == QLatin1String("killfocus"))
        commitLoopCount();
    else if (n.type == QLatin1String("textchanged"))
        ui::filterDigits(*loopEdit_);
}

std::optional<CMS_2_SelectMacro::Choice> CMS_2_SelectMacro::choose(ui::WindowBase* parent,
                                                                   const std::vector<MacroRecord>& macros,
                                                                   int macro, int repeatMode, int loopCount) {
    // The dialog works on its own copies of the three values; the caller's are never written.
    CMS_2_SelectMacro dialog(macros);
    dialog.selectedMacro = macro;
    dialog.repeatMode = repeatMode;
    dialog.loopCount = loopCount;
    if (!dialog.create(parent, QString(), ui::WS_POPUP | ui::WS_VISIBLE, ui::WS_EX_TOOLWINDOW, 0, 0, 800,
                       800))
        return std::nullopt;
    dialog.centerWindow();
    if (dialog.showModal() != 1) return std::nullopt;
    return Choice{dialog.selectedMacro, dialog.repeatMode, dialog.loopCount};
}

} // namespace velkaro
