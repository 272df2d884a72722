// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The core's TimerService on the native timers of one window: expiry arrives as WM_TIMER in the
// window's HandleCustomMessage, as every window timer does. User-interface thread only.

#include "platform/timer_service.h"
#include "ui/window_base.h"

namespace velkaro::ui {

class WindowTimerService final : public TimerService {
  public:
    explicit WindowTimerService(WindowBase& window) : window_(window) {}
    void setTimer(int id, int intervalMs, bool periodic = false) override {
        window_.setTimer(id, intervalMs, periodic);
    }
    void killTimer(int id) override { window_.killTimer(id); }
    bool isArmed(int id) const override { return window_.isTimerArmed(id); }

  private:
    WindowBase& window_;
};

} // namespace velkaro::ui
