// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/clock.h"

#include <thread>

namespace velkaro {

Milliseconds SystemClock::now() const {
    return std::chrono::duration_cast<Milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

void SystemClock::pause(Milliseconds d) {
    // A zero or negative duration returns at once, so a caller may pass what is left of a deadline
    // already gone by.
    if (d.count() > 0) std::this_thread::sleep_for(d);
}

SystemClock& SystemClock::instance() {
    static SystemClock clock;
    return clock;
}

} // namespace velkaro
