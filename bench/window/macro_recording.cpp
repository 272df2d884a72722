// SPDX-License-Identifier: GPL-3.0-or-later
// What recording one event costs the macro editor on its real layout: the time from the hook's
// post being handled to the new step shown, at the first step of a recording and at the 45th.
// A stand-in for the hook library posts through the record the editor gives it.

#include "buttons/ui/cms_2_macro.h"
#include "platform/hook_entry_table.h"
#include "platform/keyboard_layout.h"
#include "platform/window_messages.h"
#include "profiles/macro_store.h"
#include "support/map_text_lookup.h"
#include "support/test_paths.h"
#include "support/ui/ui_harness.h"
#include "ui/controls.h"
#include "ui/resource_manager.h"
#include "ui/window_constants.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace velkaro;
namespace h = velkaro::ui::testing;

namespace {

const VelkaroPostTarget* target = nullptr;

void noCall() {}
void noFlag(int32_t) {}
void install(const VelkaroPostTarget* t) {
    target = t;
}

HookEntryTable stubHook() {
    HookEntryTable t;
    t.installmousehook = &noCall;
    t.removemousehook = &noCall;
    t.enablemousehook = &noFlag;
    t.installhook = &install;
    t.removehook = &noCall;
    t.enablehook = &noFlag;
    t.mousewheelenable = &noFlag;
    return t;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main() {
    h::application();
    ui::ResourceManager::instance().setResourcePath(QString::fromStdString(test_paths::source("res/")));
    if (!ui::ResourceManager::instance().loadLanguage()) {
        std::fprintf(stderr, "no language file\n");
        return 1;
    }
    const std::string folder = (std::filesystem::temp_directory_path() / "velkaro-bench-recording/").string();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "ms_2");
    MapTextLookup texts;
    texts.set("add_macro_text", u"Macro ");
    MacroStore store(folder, texts);
    store.loadMacros();
    const HookEntryTable hooks = stubHook();
    const auto layout = fixedUsKeyboardLayout();

    constexpr int kRuns = 40;
    std::vector<double> first;
    std::vector<double> fortyFifth;
    CMS_2_Macro editor(store, hooks, *layout);
    if (!editor.create(nullptr, QString(), ui::WS_POPUP | ui::WS_VISIBLE, ui::WS_EX_TOOLWINDOW, 0, 0, 800,
                       800)) {
        std::fprintf(stderr, "the editor could not be built\n");
        return 1;
    }
    h::processEvents();
    auto* record = editor.find<ui::CheckBox>(QStringLiteral("ms_2_macro_record_btn"));
    for (int run = 0; run < kRuns; ++run) {
        h::click(editor, QStringLiteral("ms_2_macro_clear_action_btn"));
        h::click(editor, QStringLiteral("ms_2_macro_record_btn"));
        h::processEvents();
        if (!editor.isRecording() || target == nullptr) {
            std::fprintf(stderr, "recording did not start\n");
            return 1;
        }
        for (int step = 1; step <= 45; ++step) {
            // Keys A to W, press and release by turns; each stamped 10 ms after the one before.
            const uintptr_t vk = 0x41 + uintptr_t((step - 1) / 2 % 23);
            const intptr_t release = (step - 1) % 2;
            const auto start = std::chrono::steady_clock::now();
            editor.sendMessage(WM_HOOK_INPUT, vk, release, uint32_t(1000 + step * 10));
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            if (step == 1) first.push_back(ms);
            if (step == 45) fortyFifth.push_back(ms);
        }
        if (record->isChecked()) h::click(editor, QStringLiteral("ms_2_macro_record_btn"));
        h::processEvents();
    }
    editor.close(1);
    h::processEvents();
    std::filesystem::remove_all(folder);
    std::printf("macro recording, one event handled (median of %d recordings, %s):\n", kRuns,
                qPrintable(QGuiApplication::platformName()));
    std::printf("  at step 1:  %.3f ms\n", median(first));
    std::printf("  at step 45: %.3f ms\n", median(fortyFifth));
    return 0;
}
