// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The user-interface thread of the tests: collects what the core posts and carries it out when
// the test pumps, on the test thread, as the window's event loop would: timers through the manual
// timer service, 1557 forwarded to the worker as 1552, controls kept as plain state.

#include "platform/timer_service.h"
#include "platform/ui_sink.h"
#include "platform/window_messages.h"

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace velkaro::testing {

class UiThread final : public UiSink {
  public:
    void postMessage(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0) override {
        postEffects({UiEffect::message(message, wParam, lParam)});
    }
    void postEffects(std::vector<UiEffect> effects) override {
        std::lock_guard lock(mutex_);
        pending_.push_back(std::move(effects));
    }

    // Where the effects land.
    TimerService* timers = nullptr;
    std::function<void(uint32_t, uintptr_t, intptr_t)> forwardApply; // 1557 -> worker

    // Carries out everything posted so far; returns the number of batches handled.
    size_t pump() {
        size_t handled = 0;
        for (;;) {
            std::vector<UiEffect> batch;
            {
                std::lock_guard lock(mutex_);
                if (pending_.empty()) return handled;
                batch = std::move(pending_.front());
                pending_.pop_front();
            }
            ++handled;
            for (const UiEffect& e : batch)
                carryOut(e);
        }
    }

    bool visible(const std::string& control) const { return shown.count(control) != 0; }

    std::set<std::string> shown;
    std::map<std::string, int> progress;
    std::map<std::string, std::string> text;
    std::vector<std::string> selected; // options and combo items, in order
    std::vector<uint32_t> messages;    // every posted message except 1557
    int applyRequests = 0;
    int linkRuleRuns = 0;
    int lightingRuleRuns = 0;
    int scrolls = 0;

  private:
    void carryOut(const UiEffect& e) {
        switch (e.kind) {
        case UiEffect::Kind::ShowControl:
            shown.insert(e.control);
            break;
        case UiEffect::Kind::HideControl:
            shown.erase(e.control);
            break;
        case UiEffect::Kind::SelectOption:
            selected.push_back(e.control);
            break;
        case UiEffect::Kind::SelectComboItem:
            selected.push_back(e.control + "#" + std::to_string(e.value));
            break;
        case UiEffect::Kind::SetProgress:
            progress[e.control] = e.value;
            break;
        case UiEffect::Kind::SetText:
        case UiEffect::Kind::SetTextKey:
            text[e.control] = e.text;
            break;
        case UiEffect::Kind::StartTimer:
            if (timers) timers->setTimer(e.value, e.interval, e.periodic);
            break;
        case UiEffect::Kind::StopTimer:
            if (timers) timers->killTimer(e.value);
            break;
        case UiEffect::Kind::ApplyLinkPanelRules:
            ++linkRuleRuns;
            break;
        case UiEffect::Kind::ApplyLightingRule:
            ++lightingRuleRuns;
            break;
        case UiEffect::Kind::RefreshPanels:
            break;
        case UiEffect::Kind::ScrollToEnd:
            ++scrolls;
            break;
        case UiEffect::Kind::PostMessage:
            if (uint32_t(e.value) == WM_APPLY_NOW) {
                ++applyRequests;
                if (forwardApply) forwardApply(WM_APPLY_REQUEST, e.wParam, e.lParam);
            } else {
                messages.push_back(uint32_t(e.value));
            }
            break;
        }
    }

    std::mutex mutex_;
    std::deque<std::vector<UiEffect>> pending_;
};

} // namespace velkaro::testing
