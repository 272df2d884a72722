// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Window timers by id, used on the user-interface thread only. Arming an armed id restarts it.
// Expiry is delivered to the handler given at construction; the timer is cleared before the handler
// runs, so the handler may re-arm it. Periodic timers stay armed.

#include "platform/clock.h"

#include <functional>

namespace velkaro {

class TimerService {
  public:
    using Handler = std::function<void(int id)>;
    virtual ~TimerService() = default;
    virtual void setTimer(int id, int intervalMs, bool periodic = false) = 0;
    virtual void killTimer(int id) = 0;
    virtual bool isArmed(int id) const = 0;
};

} // namespace velkaro
