// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/pacing_clock.h"

#include <cstdlib>
#include <string_view>
#include <thread>

namespace velkaro {

namespace {

class FastClock final : public Clock {
  public:
    Milliseconds now() const override { return SystemClock::instance().now(); }
    void pause(Milliseconds d) override { std::this_thread::sleep_for(d / kDivisor); }

  private:
    static constexpr int kDivisor = 50;
};

} // namespace

bool simFastRequested() {
    const char* value = std::getenv("VELKARO_SIM_FAST");
    return value != nullptr && value[0] != '\0' && std::string_view(value) != "0";
}

Clock& pacingClock(bool simulated) {
    static FastClock fast;
    if (simulated && simFastRequested()) return fast;
    return SystemClock::instance();
}

} // namespace velkaro
