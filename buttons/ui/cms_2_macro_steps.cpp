// SPDX-License-Identifier: GPL-3.0-or-later
// The macro editor's step list: the rows of the working copy, the step editor, and the step
// operations (move, delete, clear, mouse clicks, delays).
#include "buttons/ui/cms_2_macro.h"

#include "buttons/ui/cms_2_macro_parts.h"
#include "keys/key_names.h"
#include "platform/window_messages.h"
#include "ui/controls.h"
#include "ui/list_control.h"
#include "ui/resource_manager.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace velkaro {

namespace {

using macro_parts::qText;
using macro_parts::showKeyName;

const QString kMouseStepImage = QStringLiteral("res='skins/mouse.png' dest='2,2,28,28'");
const QString kKeyStepImage = QStringLiteral("res='skins/keyboard_key_action.png' dest='5,6,35,24'");
const QString kKeyUpImage = QStringLiteral("res='skins/macro_key_up.png' dest='5,6,21,24'");
const QString kKeyDownImage = QStringLiteral("res='skins/macro_key_down.png' dest='5,6,21,24'");

constexpr int kStepRowHeight = 30;
constexpr int kShowRowDelayMs = 50;

// The codes of mouse buttons 1 to 5 of the insert row, and of the combo's items 0 to 4: left,
// right, middle, forward, back.
constexpr uint8_t kMouseCodes[5] = {0xF1, 0xF2, 0xF3, 0xF5, 0xF4};

// The inverse of kMouseCodes. The combo lists forward (0xF5) before back (0xF4), so these two are
// picked out; the others follow the order of their codes, as 0xF3 - 0xF1 = 2. The caller makes
// sure that code is a mouse button.
int comboItemForCode(uint8_t code) {
    if (code == 0xF5) return 3;
    if (code == 0xF4) return 4;
    return code - 0xF1;
}

// The leading decimal number of text, as the edits are read: blanks, an optional sign, digits;
// anything else ends it. No digits gives 0; a number too large saturates.
int decimalValue(const QString& text) {
    int i = 0;
    const int n = int(text.size());
    while (i < n && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    // The cap is applied after each digit, so the next multiplication stays far inside long long:
    // 99999999999 ends at 2147483647. Its negative fits an int too.
    long long value = 0;
    for (; i < n && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i)
        value = std::min<long long>(value * 10 + (text[i].unicode() - '0'), INT_MAX);
    return int(negative ? -value : value);
}

QString decimal(int v) {
    return QString::number(v);
}

} // namespace

// ---- the step list ---------------------------------------------------------------------------

std::u16string CMS_2_Macro::keyName(uint8_t keyCode) const {
    return keyNameFromUsage(keyCode, layout_, ui::ResourceManager::instance().texts());
}

// Row index and step index are the same number, so a caller that moves steps must refill the rows
// concerned. showsAsLast changes only the text of the delay to 1; the stored delay stays as it is.
void CMS_2_Macro::fillRow(int index, bool showsAsLast) {
    ui::Control* row = actionList_ ? actionList_->itemAt(index) : nullptr;
    if (row == nullptr || !steps_.isValidStep(index)) return;
    const MacroEvent& step = steps_.steps[index];
    showKeyName(row, qText(keyName(step.key)));
    if (ui::Control* key = row->findSubControl(QStringLiteral("key")))
        key->setBkImage(isMouseButtonCode(step.key) ? kMouseStepImage : kKeyStepImage);
    if (ui::Control* action = row->findSubControl(QStringLiteral("action"))) {
        // Any action other than kActionPress, 0 included, is shown as a release.
        const bool press = step.action == kActionPress;
        action->setTextIsKey(true);
        action->setText(press ? QStringLiteral("key_down_action") : QStringLiteral("key_up_action"));
        action->setBkImage(press ? kKeyDownImage : kKeyUpImage);
    }
    if (ui::Control* delay = row->findSubControl(QStringLiteral("delay")))
        delay->setText(showsAsLast ? QStringLiteral("1") : decimal(step.delay));
}

// Builds the rows anew from steps_, then picks the row to select from the state left by the last
// operation. Callers therefore set inserting and insertPosition before the call and reset them
// only after it.
void CMS_2_Macro::rebuildStepList() {
    if (actionList_ == nullptr) return;
    actionList_->removeAll();
    for (int i = 0; i < steps_.count; ++i) {
        if (actionList_->addLayoutItem(QStringLiteral("keylistitem.xml"), kStepRowHeight)) fillRow(i, false);
    }
    manager().updateNow();
    ui::Control* root = manager().root();
    bool selected = false;
    if (reloading_ && recorder_.startPosition() >= 0) {
        selected = actionList_->selectItem(recorder_.startPosition(), true);
        manager().setTimer(root, TIMER_SHOW_RECORD_START, kShowRowDelayMs);
    } else if (steps_.inserting) {
        // insertStep leaves the position behind the step it added, so the newest one is a row
        // earlier: two steps inserted at 3 leave 5, and row 4 is selected.
        selected = actionList_->selectItem(steps_.insertPosition - 1, true);
        manager().setTimer(root, TIMER_SHOW_INSERTED, kShowRowDelayMs);
    } else {
        selected = actionList_->selectItem(steps_.count - 1, true);
        actionList_->scrollToEnd();
    }
    // A row that is not there selects nothing; the selected step must not point past the steps.
    if (!selected) steps_.selected = actionList_->currentSelection();
}

// Picks the page by the kind of the selected step. With no valid selection the page already open
// stays as it is; only show == false closes it.
void CMS_2_Macro::showStepEditor(bool show) {
    if (actionEditTab_ == nullptr) return;
    if (!show) {
        actionEditTab_->selectItem(kPageNone);
        return;
    }
    const int s = steps_.selected;
    if (!steps_.isValidStep(s)) return;
    // A copy, because selecting the combo item below writes to the step in steps_ while its values
    // are still in use here.
    const MacroEvent step = steps_.steps[s];
    // The last step has no successor to wait for, so its delay is locked and a fixed 10 is
    // displayed. commitKeyDelay and commitMouseDelay skip the last step by the same rule.
    const bool last = s == steps_.count - 1;
    const QString delayText = last ? QStringLiteral("10") : decimal(step.delay);
    if (isMouseButtonCode(step.key)) {
        actionEditTab_->selectItem(kPageMouse);
        // Raises the combo's "itemselect", which stores the same code again.
        if (mouseActionCombo_) mouseActionCombo_->selectItem(comboItemForCode(step.key), true);
        if (mouseDelayEdit_) {
            mouseDelayEdit_->setText(delayText);
            mouseDelayEdit_->setEnabled(!last);
        }
    } else {
        actionEditTab_->selectItem(kPageKey);
        if (actionEdit_) actionEdit_->setText(qText(keyName(step.key)));
        if (delayEdit_) {
            delayEdit_->setText(delayText);
            delayEdit_->setEnabled(!last);
        }
    }
}

// ---- steps ----------------------------------------------------------------------------------

void CMS_2_Macro::moveStep(int direction) {
    // Works from the list's own selection and swaps whole events, so a delay travels with its
    // step. A move past either end does nothing.
    if (actionList_ == nullptr) return;
    const int r = actionList_->currentSelection();
    const int other = r + direction;
    if (r < 0 || other < 0 || other >= steps_.count || r >= steps_.count) return;
    std::swap(steps_.steps[r], steps_.steps[other]);
    // Either row may have become or ceased to be the last, so both are refilled. With three steps,
    // moving step 1 down makes row 2 show a delay of 1 and row 1 the stored delay of the step that
    // came up.
    const int last = steps_.count - 1;
    fillRow(r, r == last);
    fillRow(other, other == last);
    actionList_->selectItem(other, true);
    commitMacro();
}

void CMS_2_Macro::deleteStep() {
    const int s = steps_.selected;
    if (!steps_.isValidStep(s)) return;
    // The ranges overlap, hence memmove. With five steps and s = 1, 5 - 1 - 1 = 3 steps move down;
    // for the last step the size is 0.
    std::memmove(&steps_.steps[s], &steps_.steps[s + 1], size_t(steps_.count - s - 1) * sizeof(MacroEvent));
    --steps_.count;
    // Without this the freed slot would keep a duplicate of the last step.
    steps_.steps[steps_.count] = MacroEvent{};
    if (actionList_) actionList_->removeAt(s);
    if (steps_.count == 0) steps_.selected = -1;
    // The row is already gone, so count() is the new one: index s now names the following step, or
    // the new last one when the last was deleted. An empty list gives -1.
    if (actionList_) actionList_->selectItem(std::min(s, actionList_->count() - 1), true);
    commitMacro();
}

void CMS_2_Macro::clearSteps() {
    if (currentPosition_ < 0) return;
    // This resets only the events and the count. The insertion state and selection are reset
    // separately, before rebuildStepList reads them.
    steps_.clearSteps();
    steps_.inserting = false;
    steps_.insertPosition = -1;
    steps_.selected = -1;
    commitMacro();
    rebuildStepList();
}

void CMS_2_Macro::insertMouseClick(int button) {
    if (currentPosition_ < 0 || steps_.count >= kMaxMacroSteps || button < 1 || button > 5) return;
    const uint8_t code = kMouseCodes[button - 1];
    steps_.inserting = true;
    // The click goes in behind the selected step, or to the front when none is selected (-1 + 1 =
    // 0).
    steps_.insertPosition = steps_.selected + 1;
    if (steps_.insertPosition < 0) steps_.insertPosition = 0;
    // Only the Default mode uses the typed default; the Recorded and None modes both give the
    // click 10 ms.
    uint16_t delay = kMinEditedDelay;
    if (recorder_.delayMode() == DelayMode::Default) delay = defaultDelayValue();
    // A click is a press and its release; half of one is never inserted.
    if (steps_.count + 2 > kMaxMacroSteps) return;
    // The first call moves the insert position on, so the release lands right behind the press: at
    // 3 and 4 when step 2 was selected.
    steps_.insertStep({code, kActionPress, delay});
    steps_.insertStep({code, kActionRelease, delay});
    rebuildStepList();
    commitMacro();
    // Cleared only now, because rebuildStepList needs the flag to select the inserted release.
    steps_.inserting = false;
}

void CMS_2_Macro::changeMouseKey(int item) {
    if (item < 0 || item > 4) return;
    const uint8_t code = kMouseCodes[item];
    // The step changes only if it has a row as well, so list and steps stay in agreement.
    if (actionList_ && actionList_->itemAt(steps_.selected) && steps_.isValidStep(steps_.selected)) {
        steps_.steps[steps_.selected].key = code;
        showKeyName(actionList_->itemAt(steps_.selected), qText(keyName(code)));
    }
    commitMacro();
}

void CMS_2_Macro::commitKeyDelay() {
    if (delayEdit_ == nullptr) return;
    // An empty field reads as 0 and becomes 10, and 30000 becomes 25000, so the value fits the
    // 16-bit delay.
    const int v = std::clamp(decimalValue(delayEdit_->text()), kMinEditedDelay, kMaxStepDelay);
    const int s = steps_.selected;
    if (s >= 0 && s < steps_.count - 1) {
        steps_.steps[s].delay = uint16_t(v);
        if (ui::Control* row = actionList_ ? actionList_->itemAt(s) : nullptr)
            if (ui::Control* delay = row->findSubControl(QStringLiteral("delay"))) delay->setText(decimal(v));
    }
    commitMacro();
}

// Follows commitKeyDelay's limits and also writes the stored value back to the field, so a typed 3
// turns into 10 there.
void CMS_2_Macro::commitMouseDelay() {
    if (mouseDelayEdit_ == nullptr) return;
    const int v = std::clamp(decimalValue(mouseDelayEdit_->text()), kMinEditedDelay, kMaxStepDelay);
    const int s = steps_.selected;
    if (s >= 0 && s < steps_.count - 1) {
        steps_.steps[s].delay = uint16_t(v);
        if (ui::Control* row = actionList_ ? actionList_->itemAt(s) : nullptr) {
            if (ui::Control* delay = row->findSubControl(QStringLiteral("delay"))) delay->setText(decimal(v));
            mouseDelayEdit_->setText(decimal(v));
        }
    }
    commitMacro();
}

void CMS_2_Macro::checkDefaultDelay() {
    if (defaultDelayEdit_ == nullptr) return;
    // Text within 1 to kMaxStepDelay is left untouched; an empty field reads as 0 and is replaced
    // by 1.
    const int v = decimalValue(defaultDelayEdit_->text());
    if (v < 1)
        defaultDelayEdit_->setText(QStringLiteral("1"));
    else if (v > kMaxStepDelay)
        defaultDelayEdit_->setText(decimal(kMaxStepDelay));
}

// Clamps by itself, so the result is in range even if checkDefaultDelay has not yet corrected the
// field. The lower bound is 1 here, not kMinEditedDelay.
uint16_t CMS_2_Macro::defaultDelayValue() const {
    if (defaultDelayEdit_ == nullptr) return kMinEditedDelay;
    // The longest pause the editor gives a step anywhere else; a 16-bit wrap would turn 70000
    // into 4464.
    return uint16_t(std::clamp(decimalValue(defaultDelayEdit_->text()), 1, kMaxStepDelay));
}

} // namespace velkaro
