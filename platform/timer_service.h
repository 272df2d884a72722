// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Window timers by id, used on the user-interface thread only. Arming an armed id restarts it.
// Expiry is delivered to the handler given at construction; the timer is cleared before the handler
// runs, so the handler may re-arm it. Periodic timers stay armed.

#include "platform/clock.h"

#include <functional>
#include <map>
#include <optional>

namespace velkaro {

class TimerService {
  public:
    using Handler = std::function<void(int id)>;
    virtual ~TimerService() = default;
    virtual void setTimer(int id, int intervalMs, bool periodic = false) = 0;
    virtual void killTimer(int id) = 0;
    virtual bool isArmed(int id) const = 0;
};

// Test timers on a ManualClock: advance() fires due timers in time order on the calling thread.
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
