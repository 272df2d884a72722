// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the core hands to the user-interface thread. Any thread may post; nothing here blocks on the
// user-interface thread (a reader or the worker waiting on it would deadlock against its join).
// One postEffects() call per report keeps the order of that report's effects.

#include <cstdint>
#include <string>
#include <vector>

namespace velkaro {

// A display change computed by core code and carried out by the user-interface thread.
struct UiEffect {
    enum class Kind {
        ShowControl,         // control
        HideControl,         // control
        SelectOption,        // control: option selected without notification
        SelectComboItem,     // control, value = item index, without notification
        SetProgress,         // control, value 0..100
        SetText,             // control, text (plain UTF-8)
        SetTextKey,          // control, text = language key shown through the language file
        StartTimer,          // value = timer id, interval = ms, periodic
        StopTimer,           // value = timer id
        ApplyLinkPanelRules, // the page re-runs its link panel rules
        RefreshPanels,       // the page rewrites its panels from the current profile
        PostMessage,         // value = message number, wParam, lParam
        ScrollToEnd,         // control: a scrolling container scrolled to its end
        ApplyLightingRule,   // the page re-runs its lighting visibility rule only
    };
    Kind kind;
    std::string control;
    int value = 0;
    std::string text;
    int interval = 0;
    bool periodic = false;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;

    static UiEffect show(std::string c) { return {Kind::ShowControl, std::move(c)}; }
    static UiEffect hide(std::string c) { return {Kind::HideControl, std::move(c)}; }
    static UiEffect selectOption(std::string c) { return {Kind::SelectOption, std::move(c)}; }
    static UiEffect selectComboItem(std::string c, int item) {
        return {Kind::SelectComboItem, std::move(c), item};
    }
    static UiEffect progress(std::string c, int v) { return {Kind::SetProgress, std::move(c), v}; }
    static UiEffect setText(std::string c, std::string t) {
        return {Kind::SetText, std::move(c), 0, std::move(t)};
    }
    static UiEffect setTextKey(std::string c, std::string key) {
        return {Kind::SetTextKey, std::move(c), 0, std::move(key)};
    }
    static UiEffect startTimer(int id, int ms, bool periodic = false) {
        return {Kind::StartTimer, {}, id, {}, ms, periodic};
    }
    static UiEffect stopTimer(int id) { return {Kind::StopTimer, {}, id}; }
    static UiEffect linkPanelRules() { return {Kind::ApplyLinkPanelRules}; }
    static UiEffect refreshPanels() { return {Kind::RefreshPanels}; }
    static UiEffect message(uint32_t msg, uintptr_t w = 0, intptr_t l = 0) {
        UiEffect e{Kind::PostMessage, {}, int(msg)};
        e.wParam = w;
        e.lParam = l;
        return e;
    }
    static UiEffect scrollToEnd(std::string c) { return {Kind::ScrollToEnd, std::move(c)}; }
    static UiEffect lightingRule() { return {Kind::ApplyLightingRule}; }
    bool operator==(const UiEffect&) const = default;
};

class UiSink {
  public:
    virtual ~UiSink() = default;
    // A numbered window message to the main window, handled in posting order.
    virtual void postMessage(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0) = 0;
    // Effects of one event, carried out together and in order on the user-interface thread.
    virtual void postEffects(std::vector<UiEffect> effects) = 0;
};

} // namespace velkaro
