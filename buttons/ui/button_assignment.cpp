// SPDX-License-Identifier: GPL-3.0-or-later
#include "buttons/ui/button_assignment.h"

#include "buttons/button_function_catalog.h"
#include "buttons/ui/cms_2_select_macro.h"
#include "buttons/ui/shortcut_wnd.h"
#include "texts/utf16.h"
#include "ui/msg_wnd.h"

#include <cstring>

namespace velkaro {

namespace {

// Buttons 1 to 16 count for the guard; 17 and 18 cannot be changed from the page.
constexpr int kGuardedButtons = 16;

bool keepsALeftClick(const ProfileRecord& profile, int keyIndex, uint8_t code) {
    for (int i = 0; i < kGuardedButtons; ++i) {
        const uint8_t f = i == keyIndex ? code : profile.buttons[i].function;
        if (f == kFunctionLeftClick) return true;
    }
    return false;
}

void clearShortcutKey(ButtonAssignment& b) {
    b.shortcutKey = 0;
    std::memset(b.shortcutKeyTail, 0, sizeof b.shortcutKeyTail);
}

bool assignShortcut(SettingsStore& settings, int k, ButtonAssignment button, ui::WindowBase* parent,
                    const HookEntryTable* hooks, const KeyboardLayout* layout) {
    const bool wasShortcut = button.function == kFunctionShortcut;
    if (!wasShortcut) {
        clearShortcutKey(button);
        settings.editCurrent([k](ProfileRecord& p) { clearShortcutKey(p.buttons[k]); });
    }
    const auto shortcut =
        CShortcutWnd::capture(parent, button.shortcutModifiers & 0x0F, button.shortcutKey, hooks, layout);
    if (!shortcut) return false;
    if (shortcut->modifiers == 0 && shortcut->key == 0) {
        // Nothing to send: the button keeps its function. A shortcut button keeps its own
        // shortcut too, so what it shows and what the mouse has stay the same.
        if (!wasShortcut) {
            settings.editCurrent([k](ProfileRecord& p) {
                p.buttons[k].shortcutKey = 0;
                p.buttons[k].shortcutModifiers = 0;
            });
        }
        return false;
    }
    settings.editCurrent([k, s = *shortcut](ProfileRecord& p) {
        p.buttons[k].shortcutKey = s.key;
        p.buttons[k].shortcutModifiers = s.modifiers;
        p.buttons[k].function = kFunctionShortcut;
    });
    return true;
}

bool assignMacro(SettingsStore& settings, const MacroStore& macros, int k, const ButtonAssignment& button,
                 ui::WindowBase* parent) {
    const bool wasMacro = button.function == kFunctionMacro;
    const auto choice = CMS_2_SelectMacro::choose(
        parent, macros.macros(), wasMacro ? macroPreselection(button, macros) : -1,
        wasMacro ? button.macroRepeatMode : 0, wasMacro ? button.macroLoopCount : 1);
    if (!choice || macros.macroAt(choice->macro) == nullptr) return false;
    bool assigned = false;
    settings.editCurrent([&](ProfileRecord& p) {
        assigned =
            macros.assignMacroToButton(p.buttons[k], choice->macro, choice->repeatMode, choice->loopCount);
    });
    return assigned;
}

} // namespace

int macroPreselection(const ButtonAssignment& button, const MacroStore& macros) {
    const std::u16string_view name = fieldText(button.macroName);
    if (const MacroRecord* m = macros.macroAt(button.macroIndex);
        m && equalsIgnoreCase(fieldText(m->name), name))
        return button.macroIndex;
    return macros.matchMacro(button).first;
}

bool assignButtonFunction(SettingsStore& settings, const MacroStore& macros, int keyIndex,
                          const QString& menuItem, ui::WindowBase* parent, const HookEntryTable* hooks,
                          const KeyboardLayout* layout) {
    if (keyIndex < 0 || keyIndex >= kAssignableButtons) return false;
    const uint8_t code = functionCodeForMenuItem(menuItem.toStdString());
    const ProfileRecord current = settings.currentCopy();
    if (!keepsALeftClick(current, keyIndex, code)) {
        CMsgWnd::inform(parent, QStringLiteral("warning_title_text"), QStringLiteral("one_click_text"));
        return false;
    }
    const ButtonAssignment& button = current.buttons[keyIndex];
    if (code == kFunctionShortcut) return assignShortcut(settings, keyIndex, button, parent, hooks, layout);
    if (code == kFunctionMacro) return assignMacro(settings, macros, keyIndex, button, parent);
    settings.editCurrent([keyIndex, code](ProfileRecord& p) { p.buttons[keyIndex].function = code; });
    return true;
}

} // namespace velkaro
