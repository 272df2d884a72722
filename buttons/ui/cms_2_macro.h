// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The macro editor: a modal window in which the user adds, renames, deletes, imports and exports
// macros of the macro list and edits the steps of one macro at a time, by hand or by recording
// from the keyboard and mouse through the input-hook library.
//
// User-interface thread only. The hook library posts WM_HOOK_INPUT through the editor's own
// post record, so its events arrive between notifications. Every committed change is in
// macro.data at once; the page refreshes the buttons' macro copies after the editor closes.

#include "buttons/ui/macro_recorder.h"
#include "buttons/ui/macro_steps.h"
#include "platform/clock.h"
#include "platform/hook_entry_table.h"
#include "platform/keyboard_layout.h"
#include "profiles/macro_store.h"
#include "ui/window_base.h"
#include "ui/window_post_target.h"

#include <QString>

#include <memory>
#include <string>

namespace velkaro {

namespace ui {
class Button;
class CheckBox;
class Combo;
class Container;
class Control;
class Edit;
class List;
class Option;
class TabLayout;
} // namespace ui

class CMS_2_Macro : public ui::WindowBase {
  public:
    // The step-editor pages of "ms_2_macro_action_edit_tab".
    enum StepPage { kPageNone = 0, kPageKey = 1, kPageMouse = 2 };

    CMS_2_Macro(MacroStore& macros, const HookEntryTable& hooks, const KeyboardLayout& layout,
                const Clock& clock = SystemClock::instance());
    ~CMS_2_Macro() override;

    // The page's way in: builds the editor over parent, centres it and runs it until "btn_exit"
    // closes it. Returns the close code (1), or -1 when the window could not be built. The page
    // then refreshes the button copies (syncButtonMacros).
    static int run(ui::WindowBase* parent, MacroStore& macros, const HookEntryTable& hooks,
                   const KeyboardLayout& layout, const Clock& clock = SystemClock::instance());

    QString windowClassName() const override { return QStringLiteral("MS_2_Macro"); }
    // The object belongs to whoever made it; it is not deleted when the window goes.
    void OnFinalMessage() override {}
    void initWindow() override;
    void OnClick(ui::Notification& n) override;
    QString layoutFile() const override { return QStringLiteral("MS/MS_2/ms_2_macropage.xml"); }
    intptr_t HandleCustomMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam, bool& handled) override;
    intptr_t OnDestroy(uintptr_t wParam, intptr_t lParam, bool& handled) override;
    void Notify(ui::Notification& n) override;

    // ---- operations on the working copy ----
    int macroUnitCount() const { return steps_.unitCount(); }
    // Stores the working copy into the current macro and saves, or, when it is too long for the
    // mouse, reloads the stored macro instead.
    void commitMacro();
    void loadMacro(int position);
    void rebuildStepList();
    void insertStep(const MacroEvent& step) { steps_.insertStep(step); }
    void showStepEditor(bool show);

    // ---- state, for the page and tests ----
    int currentPosition() const { return currentPosition_; }
    const MacroSteps& workingCopy() const { return steps_; }
    bool isRecording() const { return recorder_.recording(); }
    bool isCapturingKey() const { return capturing_; }
    // While the hook reports input, the keyboard does not operate the editor's controls.
    bool ignoresKeyboard() const { return recorder_.recording() || capturing_; }
    bool stepEditorOn() const { return stepEditor_; }
    DelayMode delayMode() const { return recorder_.delayMode(); }
    const VelkaroPostTarget* postTarget() const { return postTarget_.target(); }

  private:
    class KeyboardBlock;
    class GuardWatch;

    // The controls that end or leave a recording: while the pointer is on one, the mouse hook is
    // suspended, so the click that stops the recording or closes the editor is never recorded.
    enum Guard { kGuardRecordButton, kGuardExitButton, kGuardTitleStrip, kGuardCount };

    void addMacro();
    void deleteMacro();
    void renameMacro();
    void moveStep(int direction);
    void deleteStep();
    void clearSteps();
    void insertMouseClick(int button);
    void changeMouseKey(int item);
    void commitKeyDelay();
    void commitMouseDelay();
    void checkDefaultDelay();
    void exportCurrentMacro();
    void importMacroFile();

    void toggleRecording();
    void startRecording();
    void stopRecording();
    void recordEvent(uintptr_t wParam, intptr_t lParam);
    void initRecording();
    void showRecordedStep();
    void showFullNotice(const QString& messageKey); // empty: hide it
    void pointerOverGuard(int guard, bool entered);
    void pointerOverGuard(ui::Control* sender, bool entered);
    // Where the pointer is now, asked of the display, whatever enter and leave were seen so far.
    bool guardUnderPointer() const;

    void startKeyCapture();
    void endKeyCapture();
    void captureKey(uintptr_t wParam);

    void fillRow(int index, bool showsAsLast);
    uint16_t defaultDelayValue() const;
    std::u16string keyName(uint8_t keyCode) const;
    void updateKeyboardBlock();
    void tellUser(const QString& messageKey);

    MacroStore& macros_;
    const HookEntryTable& hooks_;
    const KeyboardLayout& layout_;
    MacroRecorder recorder_;
    ui::WindowPostTarget postTarget_; // where the hook library posts WM_HOOK_INPUT
    std::unique_ptr<KeyboardBlock> keyboardBlock_;
    std::unique_ptr<QObject> titleStripWatch_; // a GuardWatch
    ui::Control* guards_[kGuardCount] = {};
    unsigned guardHover_ = 0; // one bit per guard the pointer is on
    ui::Control* fullNotice_ = nullptr;

    // Controls of the layout (null when the layout lacks one).
    ui::Button* exitButton_ = nullptr;
    ui::List* macroList_ = nullptr;
    ui::Edit* nameEdit_ = nullptr;
    ui::Button* addButton_ = nullptr;
    ui::Button* deleteButton_ = nullptr;
    ui::CheckBox* insertMouseCheck_ = nullptr;
    ui::CheckBox* recordButton_ = nullptr;
    ui::List* actionList_ = nullptr;
    ui::Option* recordDelayButton_ = nullptr;
    ui::Option* defaultDelayButton_ = nullptr;
    ui::Option* noDelayButton_ = nullptr;
    ui::Edit* defaultDelayEdit_ = nullptr;
    ui::Button* upButton_ = nullptr;
    ui::Button* downButton_ = nullptr;
    ui::Button* deleteActionButton_ = nullptr;
    ui::Button* clearActionButton_ = nullptr;
    ui::CheckBox* actionEditCheck_ = nullptr;
    ui::Edit* actionEdit_ = nullptr;
    ui::Edit* delayEdit_ = nullptr;
    ui::TabLayout* actionEditTab_ = nullptr;
    ui::Combo* mouseActionCombo_ = nullptr;
    ui::Edit* mouseDelayEdit_ = nullptr;
    ui::Button* importButton_ = nullptr;
    ui::Button* exportButton_ = nullptr;
    ui::Control* nameTab_ = nullptr;
    ui::Control* mouseEventTab_ = nullptr;
    ui::Button* mouseKeyButtons_[5] = {};
    ui::Button* saveButton_ = nullptr;
    ui::Button* cancelButton_ = nullptr;

    int currentPosition_ = -1;
    MacroSteps steps_;
    bool stepEditor_ = false;
    bool reloading_ = false;
    // Which consumer WM_HOOK_INPUT goes to.
    bool recordingMode_ = false;
    bool captureMode_ = false;
    bool capturing_ = false; // the hook is installed for key capture
};

} // namespace velkaro
