// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The core's UiSink on the user-interface thread: every post becomes a Qt event to the main window,
// so messages and effects run there in posting order. The effects on named controls and window
// timers are carried out here; the page-level ones go to the handler.

#include "platform/ui_sink.h"

#include <functional>

namespace velkaro::ui {

class WindowBase;

class QtUiSink final : public UiSink {
  public:
    // handler receives the effects the layer cannot carry out itself (ApplyLinkPanelRules,
    // RefreshPanels, ApplyLightingRule) on the user-interface thread.
    QtUiSink(WindowBase& window, std::function<void(const UiEffect&)> handler = {});
    void postMessage(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0) override;
    void postEffects(std::vector<UiEffect> effects) override;

    // Carries out one effect on the calling (user-interface) thread.
    static void apply(WindowBase& window, const UiEffect& effect,
                      const std::function<void(const UiEffect&)>& handler);

  private:
    WindowBase& window_;
    std::function<void(const UiEffect&)> handler_;
};

} // namespace velkaro::ui
