// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/pacing_clock.h"

#include <thread>

namespace velkaro {

namespace {

// Tells the system clock's time but sleeps a fiftieth of each pause, so now() does not advance by
// the full pause that was asked for.
class FastClock final : public Clock {
  public:
    Milliseconds now() const override { return SystemClock::instance().now(); }
    void pause(Milliseconds d) override { std::this_thread::sleep_for(d / kDivisor); }

  private:
    static constexpr int kDivisor = 50;
};

} // namespace

Clock& fastPacingClock() {
    static FastClock fast;
    return fast;
}

} // namespace velkaro
