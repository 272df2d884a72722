// The charging ring turns only while it can be seen: with the window hidden its timer looks once a
// second whether the window is back, and it turns again once it is; charging that ends meanwhile
// stops it for good.

#include "page_fixture.h"

#include "platform/window_messages.h"

namespace velkaro::test {
namespace {

class ChargeRing : public PageFixture {
  protected:
    int ring() { return find<ui::Progress>("ms_2_progress_power")->value(); }

    void charging(bool on) {
        sim_->setBattery(50, on);
        ASSERT_TRUE(waitFor([&] { return window().isTimerArmed(TIMER_CHARGE_ANIMATION) == on; }));
    }
};

TEST_F(ChargeRing, TurnsOnlyWhileTheWindowIsShown) {
    charging(true);
    pass(30);
    const int start = ring();
    pass(300);
    EXPECT_EQ(ring(), (start + 20) % 102) << "ten steps of two in 300 ms";

    window().showWindow(false);
    pass(30); // the first tick finds the window hidden
    const int hidden = ring();
    pass(5000);
    EXPECT_EQ(ring(), hidden) << "nobody sees it";
    EXPECT_TRUE(window().isTimerArmed(TIMER_CHARGE_ANIMATION));

    window().showWindow(true);
    pass(1000); // within a second it notices
    const int back = ring();
    EXPECT_NE(back, hidden);
    pass(300);
    EXPECT_EQ(ring(), (back + 20) % 102) << "at its own pace again";

    // Charging that ends while the window is hidden leaves nothing to turn once it is back.
    window().showWindow(false);
    pass(30);
    charging(false);
    window().showWindow(true);
    const int stopped = ring();
    pass(2000);
    EXPECT_EQ(ring(), stopped);
    EXPECT_FALSE(window().isTimerArmed(TIMER_CHARGE_ANIMATION));
}

} // namespace
} // namespace velkaro::test
