// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/manual_clock.h"
#include "support/manual_timer_service.h"

#include <gtest/gtest.h>

#include <vector>

using namespace velkaro;
using namespace std::chrono_literals;

// Drives a manual timer service so that expiry times are exact and no test really waits. Advancing
// the service also moves the clock it was given, which the handler reads to record when a timer
// fired. The clock's own record of pauses is checked last.
TEST(ManualTimerService, OneShotFiresOnceAndRearmingRestarts) {
    ManualClock clock;
    std::vector<std::pair<int, long>> fired;
    ManualTimerService timers(clock, [&](int id) { fired.push_back({id, long(clock.now().count())}); });
    timers.setTimer(54, 1000);
    timers.advance(600ms);
    timers.setTimer(54, 1000); // a second arrival restarts the wait
    timers.advance(900ms);
    EXPECT_TRUE(fired.empty());
    // Re-armed at 600 ms, the timer is due at 1600. This step runs to 1700, but the handler reads
    // 1600, so the clock stands at the due time during the call.
    timers.advance(200ms);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0], std::make_pair(54, 1600L));
    EXPECT_FALSE(timers.isArmed(54));
}

TEST(ManualTimerService, PeriodicFiresEveryIntervalAndHandlerMayRearm) {
    ManualClock clock;
    std::vector<int> fired;
    // The handler is made before the service exists, so it reaches it through this pointer, set
    // before a timer is armed.
    ManualTimerService* self = nullptr;
    bool rearmed = false;
    ManualTimerService timers(clock, [&](int id) {
        fired.push_back(id);
        if (id == 528 && !rearmed) { // the timer is cleared before the call, so this re-arms it
            rearmed = true;
            self->setTimer(528, 100);
        }
    });
    self = &timers;
    timers.setTimer(531, 30, true);
    timers.setTimer(528, 50);
    timers.advance(100ms);
    // 531 at 30, 60, 90; 528 at 50 re-armed for 150.
    EXPECT_EQ(fired, (std::vector<int>{531, 528, 531, 531}));
    ASSERT_TRUE(timers.dueIn(528).has_value());
    // Due at 150 with the clock at 100 leaves 50 ms.
    EXPECT_EQ(*timers.dueIn(528), 50ms);
}

TEST(ManualClock, RecordsPausesAndAdvances) {
    ManualClock clock;
    clock.pause(1000ms);
    clock.pause(500ms);
    EXPECT_EQ(clock.now(), 1500ms);
    EXPECT_EQ(clock.pauses(), (std::vector<Milliseconds>{1000ms, 500ms}));
    EXPECT_EQ(clock.totalPaused(), 1500ms);
}
