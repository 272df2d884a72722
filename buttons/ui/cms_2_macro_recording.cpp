// SPDX-License-Identifier: GPL-3.0-or-later
// The macro editor's recording: starting and stopping it, each reported event shown as one more
// row, the notice when the macro is full, and the editor's own controls that end or leave a
// recording kept out of it.

#include "buttons/ui/cms_2_macro.h"

#include "ui/controls.h"
#include "ui/list_control.h"

#include <QCursor>
#include <QEvent>
#include <QWidget>

#include <algorithm>

namespace velkaro {

namespace {

constexpr int kRecordedRowHeight = 30; // as every step row

bool isMouseButtonMessage(uintptr_t w) {
    switch (w) {
    case 513:
    case 514:
    case 516:
    case 517:
    case 519:
    case 520:
    case 523:
    case 524:
        return true;
    default:
        return false;
    }
}

} // namespace

// Enter and leave of the controls that raise no hover notifications of their own (the title
// strip, by which the window is dragged).
class CMS_2_Macro::GuardWatch : public QObject {
  public:
    GuardWatch(CMS_2_Macro& editor, int guard) : editor_(editor), guard_(guard) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Enter)
            editor_.pointerOverGuard(guard_, true);
        else if (event->type() == QEvent::Leave)
            editor_.pointerOverGuard(guard_, false);
        return QObject::eventFilter(watched, event);
    }

  private:
    CMS_2_Macro& editor_;
    int guard_;
};

void CMS_2_Macro::initRecording() {
    guards_[kGuardRecordButton] = recordButton_;
    guards_[kGuardExitButton] = exitButton_;
    guards_[kGuardTitleStrip] = findControl(QStringLiteral("title_strip"));
    fullNotice_ = findControl(QStringLiteral("ms_2_macro_full_label"));
    if (fullNotice_) fullNotice_->setVisible(false);
    if (QWidget* strip = guards_[kGuardTitleStrip] ? guards_[kGuardTitleStrip]->widget() : nullptr) {
        titleStripWatch_ = std::make_unique<GuardWatch>(*this, kGuardTitleStrip);
        strip->installEventFilter(titleStripWatch_.get());
    }
}

bool CMS_2_Macro::guardUnderPointer() const {
    const QPoint cursor = QCursor::pos();
    for (ui::Control* guard : guards_) {
        QWidget* w = guard ? guard->widget() : nullptr;
        if (w != nullptr && w->isVisible() && w->rect().contains(w->mapFromGlobal(cursor))) return true;
    }
    return false;
}

void CMS_2_Macro::pointerOverGuard(int guard, bool entered) {
    if (guard < 0 || guard >= kGuardCount) return;
    const bool before = guardHover_ != 0;
    if (entered)
        guardHover_ |= 1u << guard;
    else
        guardHover_ &= ~(1u << guard);
    const bool now = guardHover_ != 0;
    // Moving between two of them (the close button lies on the title strip) changes nothing.
    if (before != now) recorder_.pointerOnButton(now);
}

void CMS_2_Macro::pointerOverGuard(ui::Control* sender, bool entered) {
    for (int i = 0; i < kGuardCount; ++i)
        if (sender != nullptr && sender == guards_[i]) pointerOverGuard(i, entered);
}

void CMS_2_Macro::toggleRecording() {
    if (currentPosition_ < 0) addMacro();
    if (recorder_.recording()) {
        stopRecording();
        return;
    }
    startRecording();
}

void CMS_2_Macro::startRecording() {
    showFullNotice(QString());
    // What the pointer is on now, whatever enter and leave were seen while not recording.
    guardHover_ = 0;
    for (int i = 0; i < kGuardCount; ++i)
        if (guards_[i] && guards_[i]->widget() && guards_[i]->widget()->underMouse()) guardHover_ |= 1u << i;
    recorder_.start(steps_, defaultDelayValue(), postTarget_.target(), guardHover_ != 0);
    if (recordButton_) {
        recordButton_->setTextIsKey(true);
        recordButton_->setText(QStringLiteral("stop_recording_text"));
        recordButton_->setCheck(true);
    }
    recordingMode_ = true;
    captureMode_ = false;
    updateKeyboardBlock();
}

void CMS_2_Macro::stopRecording() {
    recorder_.stop();
    if (recordButton_) {
        recordButton_->setTextIsKey(true);
        recordButton_->setText(QStringLiteral("start_recording_text"));
        recordButton_->setCheck(false);
    }
    updateKeyboardBlock();
    commitMacro();
}

void CMS_2_Macro::recordEvent(uintptr_t wParam, intptr_t lParam) {
    // The hook may report a click before the pointer's arrival on the button has suspended it: a
    // click on a control that ends the recording is never a step.
    if (isMouseButtonMessage(wParam) && guardUnderPointer()) return;
    const MacroRecorder::Result result =
        recorder_.record(steps_, wParam, lParam, layout_, messageEventTime());
    if (result.stepAdded) showRecordedStep();
    if (result.stopNow) {
        stopRecording();
        showFullNotice(steps_.count >= kMaxMacroSteps ? QStringLiteral("macro_full_text")
                                                      : QStringLiteral("macro_full_units_text"));
    }
}

void CMS_2_Macro::showRecordedStep() {
    if (actionList_ == nullptr) return;
    const int newest = steps_.insertPosition == -1 ? steps_.count - 1 : steps_.insertPosition - 1;
    // The list was one row short of the steps: one row more, and the rows from the step before
    // the new one (its pause is now known) to the end (moved by an insertion) show their steps.
    if (actionList_->count() != steps_.count - 1 || !steps_.isValidStep(newest) ||
        actionList_->addLayoutItem(QStringLiteral("keylistitem.xml"), kRecordedRowHeight) == nullptr) {
        rebuildStepList();
        return;
    }
    for (int i = std::max(0, newest - 1); i < steps_.count; ++i)
        fillRow(i, false);
    actionList_->selectItem(newest, true);
    actionList_->ensureVisible(newest);
}

void CMS_2_Macro::showFullNotice(const QString& messageKey) {
    if (fullNotice_ == nullptr) return;
    if (!messageKey.isEmpty()) {
        fullNotice_->setTextIsKey(true);
        fullNotice_->setText(messageKey);
    }
    fullNotice_->setVisible(!messageKey.isEmpty());
}

} // namespace velkaro
