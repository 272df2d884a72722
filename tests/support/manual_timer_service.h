// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Timers on a ManualClock for tests: advance() fires due timers in time order on the calling thread.

#include "platform/timer_service.h"
#include "support/manual_clock.h"

#include <map>
#include <optional>

namespace velkaro {

class ManualTimerService final : public TimerService {
  public:
    ManualTimerService(ManualClock& clock, Handler handler) : clock_(clock), handler_(std::move(handler)) {}
    void setHandler(Handler handler) { handler_ = std::move(handler); }
    void setTimer(int id, int intervalMs, bool periodic = false) override;
    void killTimer(int id) override;
    bool isArmed(int id) const override { return timers_.count(id) != 0; }
    std::optional<Milliseconds> dueIn(int id) const;
    // Moves the clock forward by d, firing every timer that falls due on the way.
    void advance(Milliseconds d);

  private:
    struct Armed {
        Milliseconds due;
        Milliseconds interval;
        bool periodic;
    };
    ManualClock& clock_;
    Handler handler_;
    std::map<int, Armed> timers_;
};

} // namespace velkaro
