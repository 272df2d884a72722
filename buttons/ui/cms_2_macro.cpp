// SPDX-License-Identifier: GPL-3.0-or-later
#include "buttons/ui/cms_2_macro.h"

#include "buttons/ui/cms_2_macro_parts.h"
#include "keys/key_names.h"
#include "platform/window_messages.h"
#include "profiles/profile_files.h"
#include "profiles/unique_names.h"
#include "texts/utf16.h"
#include "ui/controls.h"
#include "ui/file_dialogs.h"
#include "ui/list_control.h"
#include "ui/msg_wnd.h"
#include "ui/resource_manager.h"
#include "ui/window_constants.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QKeyEvent>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <cstring>

namespace velkaro {

namespace {

using macro_parts::qText;
using macro_parts::showKeyName;

constexpr int kInitialMacroRowHeight = 22;
constexpr int kAddedMacroRowHeight = 30;

// Macro rows elide a long name and show all of it as tool tip.
void addMacroRow(ui::List* list, const QString& name, int height) {
    if (ui::Control* row = list->addTextItem(name, height)) row->setToolTip(name);
}

} // namespace

// The hook library sees every key but cannot keep it from the editor (X11 hands it to the focused
// window as well). While recording or capturing, keys typed for the macro must not press the
// focused button, stop the recording, move the focus or type into an edit, so the editor's
// window gets none.
class CMS_2_Macro::KeyboardBlock : public QObject {
  public:
    explicit KeyboardBlock(CMS_2_Macro& editor) : editor_(editor) {}
    ~KeyboardBlock() override { setActive(false); }

    void setActive(bool on) {
        if (on == active_ || !qApp) return;
        active_ = on;
        if (on)
            qApp->installEventFilter(this);
        else
            qApp->removeEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::InputMethod:
            break;
        default:
            return false;
        }
        auto* widget = qobject_cast<QWidget*>(watched);
        QWidget* host = editor_.nativeWindow();
        if (!widget || !host || widget->window() != host) return false;
        // Accepting the override keeps the key from any shortcut; the key event that follows is
        // dropped here too.
        if (event->type() == QEvent::ShortcutOverride) event->accept();
        return true;
    }

  private:
    CMS_2_Macro& editor_;
    bool active_ = false;
};

CMS_2_Macro::CMS_2_Macro(MacroStore& macros, const HookEntryTable& hooks, const KeyboardLayout& layout,
                         const Clock& clock)
    : macros_(macros), hooks_(hooks), layout_(layout), recorder_(hooks, clock), postTarget_(*this),
      keyboardBlock_(std::make_unique<KeyboardBlock>(*this)) {}

CMS_2_Macro::~CMS_2_Macro() {
    // Normally the window went first and took the hooks with it; never leave the library
    // reporting to an object that is gone.
    if (recorder_.recording()) recorder_.stop();
    if (capturing_) {
        hooks_.removeHook();
        hooks_.enableHook(false);
        capturing_ = false;
    }
}

int CMS_2_Macro::run(ui::WindowBase* parent, MacroStore& macros, const HookEntryTable& hooks,
                     const KeyboardLayout& layout, const Clock& clock) {
    CMS_2_Macro editor(macros, hooks, layout, clock);
    if (!editor.create(parent, QString(), ui::WS_POPUP | ui::WS_VISIBLE, ui::WS_EX_TOOLWINDOW, 0, 0, 800,
                       800))
        return -1;
    editor.centerWindow();
    return editor.showModal();
}

void CMS_2_Macro::initWindow() {
    exitButton_ = find<ui::Button>(QStringLiteral("btn_exit"));
    macroList_ = find<ui::List>(QStringLiteral("ms_2_macro_list"));
    nameEdit_ = find<ui::Edit>(QStringLiteral("ms_2_macro_name_edit"));
    addButton_ = find<ui::Button>(QStringLiteral("ms_2_macro_add_btn"));
    deleteButton_ = find<ui::Button>(QStringLiteral("ms_2_macro_delete_btn"));
    insertMouseCheck_ = find<ui::CheckBox>(QStringLiteral("ms_2_macro_insert_mouse_btn"));
    recordButton_ = find<ui::CheckBox>(QStringLiteral("ms_2_macro_record_btn"));
    actionList_ = find<ui::List>(QStringLiteral("ms_2_macro_action_list"));
    recordDelayButton_ = find<ui::Option>(QStringLiteral("ms_2_record_delay_btn"));
    defaultDelayButton_ = find<ui::Option>(QStringLiteral("ms_2_default_delay_btn"));
    noDelayButton_ = find<ui::Option>(QStringLiteral("ms_2_no_delay_btn"));
    defaultDelayEdit_ = find<ui::Edit>(QStringLiteral("ms_2_default_delay_edit"));
    upButton_ = find<ui::Button>(QStringLiteral("ms_2_macro_up_btn"));
    downButton_ = find<ui::Button>(QStringLiteral("ms_2_macro_down_btn"));
    deleteActionButton_ = find<ui::Button>(QStringLiteral("ms_2_macro_delete_action_btn"));
    clearActionButton_ = find<ui::Button>(QStringLiteral("ms_2_macro_clear_action_btn"));
    actionEditCheck_ = find<ui::CheckBox>(QStringLiteral("ms_2_macro_action_edit_check"));
    actionEdit_ = find<ui::Edit>(QStringLiteral("ms_2_macro_action_edit"));
    delayEdit_ = find<ui::Edit>(QStringLiteral("ms_2_macro_delay_edit"));
    actionEditTab_ = find<ui::TabLayout>(QStringLiteral("ms_2_macro_action_edit_tab"));
    mouseActionCombo_ = find<ui::Combo>(QStringLiteral("ms_2_macro_mouse_action_combo"));
    mouseDelayEdit_ = find<ui::Edit>(QStringLiteral("ms_2_macro_mouseaction_delay_edit"));
    importButton_ = find<ui::Button>(QStringLiteral("ms_2_macro_import_btn"));
    exportButton_ = find<ui::Button>(QStringLiteral("ms_2_macro_export_btn"));
    nameTab_ = findControl(QStringLiteral("ms_2_macro_name_tab"));
    mouseEventTab_ = findControl(QStringLiteral("ms_2_macro_mouse_event_tab"));
    for (int i = 0; i < 5; ++i)
        mouseKeyButtons_[i] = find<ui::Button>(QStringLiteral("ms_2_macro_key%1_btn").arg(i + 1));
    saveButton_ = find<ui::Button>(QStringLiteral("ms_2_macro_save_btn"));
    cancelButton_ = find<ui::Button>(QStringLiteral("ms_2_macro_cancel_btn"));

    initRecording();

    if (macroList_) {
        macroList_->removeAll();
        for (const MacroRecord& macro : macros_.macros())
            addMacroRow(macroList_, qText(fieldText(macro.name)), kInitialMacroRowHeight);
    }
}

// ---- notifications --------------------------------------------------------------------------

void CMS_2_Macro::Notify(ui::Notification& n) {
    const QString& type = n.type;
    ui::Control* sender = n.sender;
    if (type == QLatin1String("click")) {
        WindowBase::Notify(n);
        return;
    }
    if (sender == nullptr) return;
    if (type == QLatin1String("checkclick")) {
        if (sender == recordButton_) {
            toggleRecording();
        } else if (sender == actionEditCheck_) {
            stepEditor_ = actionEditCheck_->isChecked();
            if (steps_.selected < 0) {
                stepEditor_ = false;
                actionEditCheck_->setCheck(false);
            } else {
                showStepEditor(stepEditor_);
            }
        } else if (sender == insertMouseCheck_) {
            const bool mouse = insertMouseCheck_->isChecked();
            if (mouseEventTab_) mouseEventTab_->setVisible(mouse);
            if (nameTab_) nameTab_->setVisible(!mouse);
        }
    } else if (type == QLatin1String("killfocus")) {
        if (sender == nameEdit_)
            renameMacro();
        else if (sender == delayEdit_)
            commitKeyDelay();
        else if (sender == mouseDelayEdit_)
            commitMouseDelay();
        else if (sender == defaultDelayEdit_)
            checkDefaultDelay();
        else if (sender == actionEdit_)
            endKeyCapture();
    } else if (type == QLatin1String("itemselect")) {
        const int item = int(intptr_t(n.wParam));
        if (sender == macroList_) {
            showFullNotice(QString());
            currentPosition_ = item;
            loadMacro(item);
        } else if (sender == actionList_) {
            steps_.selected = item;
            if (stepEditor_) showStepEditor(true);
        } else if (sender == mouseActionCombo_) {
            changeMouseKey(item);
        }
    } else if (type == QLatin1String("mouseenter") || type == QLatin1String("mouseleave")) {
        pointerOverGuard(sender, type == QLatin1String("mouseenter"));
    } else if (type == QLatin1String("timer")) {
        if (n.wParam == TIMER_SHOW_INSERTED) {
            manager().killTimer(sender, TIMER_SHOW_INSERTED);
            if (steps_.insertPosition > 0 && actionList_)
                actionList_->ensureVisible(steps_.insertPosition - 1);
        } else if (n.wParam == TIMER_SHOW_RECORD_START) {
            manager().killTimer(sender, TIMER_SHOW_RECORD_START);
            if (recorder_.startPosition() >= 0 && actionList_)
                actionList_->ensureVisible(recorder_.startPosition());
        }
    } else if (type == QLatin1String("setfocus")) {
        if (sender == actionEdit_) startKeyCapture();
    }
}

void CMS_2_Macro::OnClick(ui::Notification& n) {
    ui::Control* sender = n.sender;
    if (sender == nullptr) return;
    if (sender == exitButton_) {
        close(1);
    } else if (sender == addButton_) {
        addMacro();
    } else if (sender == deleteButton_) {
        deleteMacro();
    } else if (sender == upButton_) {
        moveStep(-1);
    } else if (sender == downButton_) {
        moveStep(+1);
    } else if (sender == deleteActionButton_) {
        deleteStep();
    } else if (sender == clearActionButton_) {
        clearSteps();
    } else if (sender == importButton_) {
        importMacroFile();
    } else if (sender == exportButton_) {
        exportCurrentMacro();
    } else if (sender == saveButton_) {
        commitMacro();
        stepEditor_ = false;
        if (actionEditTab_) actionEditTab_->selectItem(kPageNone);
    } else if (sender == cancelButton_) {
        reloading_ = true;
        stepEditor_ = false;
        if (actionEditTab_) actionEditTab_->selectItem(kPageNone);
        if (currentPosition_ >= 0) loadMacro(currentPosition_);
        reloading_ = false;
    } else if (sender == recordDelayButton_) {
        recorder_.setDelayMode(DelayMode::Recorded);
    } else if (sender == defaultDelayButton_) {
        recorder_.setDelayMode(DelayMode::Default);
    } else if (sender == noDelayButton_) {
        recorder_.setDelayMode(DelayMode::None);
    } else {
        for (int i = 0; i < 5; ++i)
            if (sender == mouseKeyButtons_[i]) insertMouseClick(i + 1);
    }
}

intptr_t CMS_2_Macro::HandleCustomMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam, bool& handled) {
    if (msg == ui::WM_CLOSE) {
        // Closed from outside (the window manager), it ends as its exit button ends it.
        close(1);
        handled = true;
        return 0;
    }
    if (msg == WM_HOOK_INPUT) {
        // Events still queued when the hook was removed belong to nothing any more.
        if (recordingMode_) {
            if (recorder_.recording()) recordEvent(wParam, lParam);
        } else if (captureMode_) {
            if (capturing_) captureKey(wParam);
        }
    }
    handled = false;
    return 0;
}

intptr_t CMS_2_Macro::OnDestroy(uintptr_t, intptr_t, bool& handled) {
    // The hook must never report to a window that no longer exists.
    if (recorder_.recording()) stopRecording();
    if (capturing_) endKeyCapture();
    keyboardBlock_->setActive(false);
    handled = false;
    return 0;
}

// ---- the working copy and the stored macro ---------------------------------------------------

void CMS_2_Macro::commitMacro() {
    if (macroUnitCount() <= kMaxMacroUnits) {
        if (macros_.macroAt(currentPosition_) != nullptr) {
            MacroRecord& macro = macros_.editableMacros()[size_t(currentPosition_)];
            std::memcpy(macro.events, steps_.steps, sizeof macro.events);
            macro.eventCount = steps_.count;
            macros_.saveMacros();
        }
        return;
    }
    if (currentPosition_ >= 0) loadMacro(currentPosition_);
    reloading_ = false;
}

void CMS_2_Macro::loadMacro(int position) {
    const MacroRecord* macro = macros_.macroAt(position);
    if (macro == nullptr) {
        currentPosition_ = -1;
        steps_.clearSteps();
        steps_.selected = -1;
        if (nameEdit_) nameEdit_->setText(QString());
        if (actionList_) actionList_->removeAll();
        return;
    }
    currentPosition_ = position;
    steps_.loadFrom(*macro);
    if (steps_.count == 0) steps_.selected = -1;
    if (nameEdit_) nameEdit_->setText(qText(fieldText(macro->name)));
    rebuildStepList();
}

// ---- macros ---------------------------------------------------------------------------------

void CMS_2_Macro::addMacro() {
    const MacroRecord macro = macros_.addDefaultMacro();
    if (macroList_ == nullptr) return;
    addMacroRow(macroList_, qText(fieldText(macro.name)), kAddedMacroRowHeight);
    macroList_->selectItem(macroList_->count() - 1, true);
    macroList_->scrollToEnd();
}

void CMS_2_Macro::deleteMacro() {
    if (CMsgWnd::run(this, QStringLiteral("warning_title_text"), QStringLiteral("delete_macro_text")) != 1)
        return;
    if (macroList_ == nullptr) return;
    int p = macroList_->currentSelection();
    if (p < 0 || !macros_.removeMacro(p)) return;
    macros_.saveMacros();
    macroList_->removeAt(p);
    if (p >= macroList_->count()) p = macroList_->count() - 1;
    macroList_->selectItem(p, true);
    if (p == -1) {
        loadMacro(-1);
        steps_.selected = -1;
    }
}

void CMS_2_Macro::renameMacro() {
    const MacroRecord* macro = macros_.macroAt(currentPosition_);
    if (macro == nullptr || nameEdit_ == nullptr) return;
    const std::u16string typed = nameEdit_->text().toStdU16String();
    const std::u16string name(shortenToUnits(typed, kMacroNameCapacity - 1));
    const std::u16string_view old = fieldText(macro->name);
    if (equalsIgnoreCase(name, old)) return;
    // A name is what ties buttons to the macro: it must be there and be the only one.
    if (name.empty() || macros_.findName(name)) {
        nameEdit_->setText(qText(old));
        return;
    }
    if (!macros_.renameMacro(currentPosition_, name)) return;
    commitMacro();
    if (ui::Control* row = macroList_ ? macroList_->itemAt(currentPosition_) : nullptr) {
        row->setText(qText(name));
        row->setToolTip(qText(name));
    }
    if (name != typed) nameEdit_->setText(qText(name));
}

void CMS_2_Macro::exportCurrentMacro() {
    const MacroRecord* macro = macros_.macroAt(currentPosition_);
    if (macro == nullptr) return;
    ui::FileDialogRequest request;
    request.title = ui::ResourceManager::instance().text(QStringLiteral("macro_export_tip_text"));
    request.filterName = QStringLiteral("Macro Flie");
    request.patterns = QStringLiteral("*.macro *.MACRO");
    request.defaultSuffix = QStringLiteral("macro");
    request.folder = QString::fromStdString(macros_.folder());
    const std::optional<QString> path = ui::FileDialogs::current().saveFile(nativeWindow(), request);
    if (!path) return;
    const MacroRecord copy = *macro;
    if (!exportMacro(QFile::encodeName(*path).toStdString(), copy).ok())
        tellUser(QStringLiteral("macro_export_failed_text"));
}

void CMS_2_Macro::importMacroFile() {
    ui::FileDialogRequest request;
    request.title = ui::ResourceManager::instance().text(QStringLiteral("macro_import_tip_text"));
    request.filterName = QStringLiteral("Macro Flie");
    request.patterns = QStringLiteral("*.macro *.MACRO");
    request.folder = QString::fromStdString(macros_.folder());
    const std::optional<QString> path = ui::FileDialogs::current().openFile(nativeWindow(), request);
    if (!path) return;
    const MacroImportResult result = importMacro(QFile::encodeName(*path).toStdString(), macros_);
    if (!result.ok()) {
        tellUser(QStringLiteral("macro_import_failed_text"));
        return;
    }
    // The macro is in the list and shown; the user must know it is not in macro.data yet.
    if (!result.saved) tellUser(QStringLiteral("save_failed_text"));
    if (macroList_ == nullptr) return;
    addMacroRow(macroList_, qText(result.name), kAddedMacroRowHeight);
    macroList_->selectItem(result.position, true);
}

void CMS_2_Macro::tellUser(const QString& messageKey) {
    CMsgWnd::inform(this, QStringLiteral("warning_title_text"), messageKey);
}

// ---- key capture ----------------------------------------------------------------------------

void CMS_2_Macro::startKeyCapture() {
    // The recording owns the hook; taking it over would leave a recording that records nothing.
    if (recorder_.recording() || capturing_) return;
    recordingMode_ = false;
    captureMode_ = true;
    capturing_ = true;
    hooks_.installHook(postTarget_.target());
    hooks_.enableHook(true);
    updateKeyboardBlock();
}

void CMS_2_Macro::endKeyCapture() {
    if (!capturing_) return;
    hooks_.removeHook();
    hooks_.enableHook(false);
    capturing_ = false;
    updateKeyboardBlock();
}

void CMS_2_Macro::captureKey(uintptr_t wParam) {
    // Presses and releases alike: the last key event wins.
    const uint8_t code = usageFromVirtualKey(uint32_t(wParam), layout_).keyCode;
    const QString name = qText(keyName(code));
    if (actionEdit_) actionEdit_->setText(name);
    if (actionList_ && actionList_->itemAt(steps_.selected) && steps_.isValidStep(steps_.selected)) {
        steps_.steps[steps_.selected].key = code;
        showKeyName(actionList_->itemAt(steps_.selected), name);
    }
    commitMacro();
}

void CMS_2_Macro::updateKeyboardBlock() {
    keyboardBlock_->setActive(ignoresKeyboard() && isCreated());
}

} // namespace velkaro
