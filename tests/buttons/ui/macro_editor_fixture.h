// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The macro editor on its real layout, over a macro.data of the test's own, with a stand-in for the
// input-hook library that posts 1034 through the record the editor gave it, a manual clock for
// recorded delays and timers, and scripted file dialogs.

#include "buttons/ui/cms_2_macro.h"
#include "common/temp_folder.h"
#include "platform/hook_entry_table.h"
#include "platform/keyboard_layout.h"
#include "profiles/macro_store.h"
#include "support/map_text_lookup.h"
#include "support/ui/ui_harness.h"
#include "ui/file_dialogs.h"

#include <QString>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velkaro::buttons_ui_test {

// The input-hook library: records every call and, like the library, posts key events only while
// installed and enabled, and mouse-button events only while the mouse hook is on as well.
class FakeHook {
  public:
    FakeHook();
    ~FakeHook();
    HookEntryTable table() const;

    // Posts 1034 as the library does, then lets the editor handle it.
    void post(uintptr_t wParam, intptr_t lParam);
    void press(uint32_t virtualKey) { post(virtualKey, 0); }
    void release(uint32_t virtualKey) { post(virtualKey, 1); }
    // Posts through the record even when the library would not (a message already queued).
    void postQueued(uintptr_t wParam, intptr_t lParam);
    // As post, with the event's own time, as the library gives it (the X server's milliseconds).
    void postAt(uint32_t eventTime, uintptr_t wParam, intptr_t lParam);

    std::vector<std::string> calls;
    const VelkaroPostTarget* target = nullptr;
    bool installed = false;
    bool enabled = false;
    bool mouseEnabled = true;

    static FakeHook* active;
};

class TestFileDialogs : public ui::FileDialogs {
  public:
    std::optional<QString> openFile(QWidget*, const ui::FileDialogRequest& request) override {
        ++opened;
        last = request;
        return answer;
    }
    std::optional<QString> saveFile(QWidget*, const ui::FileDialogRequest& request) override {
        ++saved;
        last = request;
        return answer;
    }
    std::optional<QString> answer;
    ui::FileDialogRequest last;
    int opened = 0;
    int saved = 0;
};

struct Step {
    uint8_t key;
    uint8_t action;
    uint16_t delay;
};

MacroRecord macroOf(std::u16string_view name, std::initializer_list<Step> steps);
// n steps: key 0x04 + i, press and release by turns, the given delay.
MacroRecord macroWithSteps(std::u16string_view name, int n, uint16_t delay);
std::string describe(const MacroRecord& macro);

class MacroEditorTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Writes macro.data before the editor opens.
    void seed(const std::vector<MacroRecord>& macros);
    // Loads the store and opens the editor (hook: the fake library, or none at all).
    void open(bool withHookLibrary = true);
    CMS_2_Macro& editor() { return *editor_; }

    std::vector<MacroRecord> stored() const; // macro.data as it is now
    std::string macroPath() const { return folder_.dataFolder() + "ms_2/macro.data"; }

    bool selectMacro(int row);
    // An empty macro "Rec", open and selected, in the delay mode of the given button.
    void openEmpty(const char* delayButton);
    bool selectStep(int row);
    bool click(const QString& name);
    int stepRows() const;
    QString rowText(int row, const QString& part) const;
    QString rowImage(int row, const QString& part) const;
    QString editText(const QString& name) const;
    void setEditText(const QString& name, const QString& text); // then the edit loses the focus
    void advance(int ms) { timers_.advance(Milliseconds(ms)); }
    void startRecording(); // clicks the record button
    void stopRecording();
    std::vector<std::string> hookCallsSince(size_t from) const;

    velkaro::testing::TempFolder folder_;
    MapTextLookup texts_;
    std::unique_ptr<MacroStore> store_;
    std::shared_ptr<const KeyboardLayout> layout_;
    FakeHook hook_;
    HookEntryTable table_;
    ui::testing::ManualTimerClock timers_;
    TestFileDialogs dialogs_;
    std::unique_ptr<CMS_2_Macro> editor_;
    QString previousResources_;
};

} // namespace velkaro::buttons_ui_test
