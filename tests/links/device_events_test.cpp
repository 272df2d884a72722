// SPDX-License-Identifier: GPL-3.0-or-later
#include "link_test_support.h"
#include "protocol/store_fixture.h"
#include "ui_thread.h"

#include "links/device_events.h"
#include "links/device_family.h"
#include "protocol/apply_profile.h"
#include "protocol/command_sender.h"
#include "protocol/status_decoder.h"
#include "sim/sim_device_notifications.h"
#include "sim/simulated_hid.h"
#include "support/manual_clock.h"
#include "support/manual_timer_service.h"
#include "support/recording_ui_sink.h"

#include <gtest/gtest.h>

namespace velkaro {
namespace {

using namespace std::chrono_literals;

// Drives DeviceEvents with simulated receivers and a clock that moves only when told to, so no
// test waits in real time. Interface names go in through onDeviceChange; advancing the timers
// fires the due ones into onTimer, which reopens families, takes links offline or posts to the
// window. The results are read from the link flags, the armed timers and the recorded effects.
// Members are built in the order of declaration: the clock comes first because the simulation, the
// apply activity and the timers run on it, and events comes last because it refers to the members
// above it.
struct DeviceEventsTest : ::testing::Test {
    ManualClock clock;
    SimulatedHid hid{clock};
    LinkState links;
    RecordingUiSink ui;
    test::IgnoringDecoder decoder;
    DeviceFamilies families{hid, links, ui, decoder, StatusReading::Polled};
    ApplyActivity activity{clock};
    // Fires only after construction, when events exists.
    ManualTimerService timers{clock, [this](int id) { events.onTimer(id); }};
    DeviceEvents events{families, links, timers, ui, activity};

    static DeviceChange arrival(std::string name) { return {DeviceChange::Kind::Arrival, std::move(name)}; }
};

TEST_F(DeviceEventsTest, ArrivalsOfOneReceiverReopenItsFamilyOnceAfterTheLast) {
    const int receiver = hid.plug(FamilyId::Wireless2G4);
    const auto names = hid.interfaceNames(receiver);
    ASSERT_FALSE(names.empty());
    DeviceFamily& family = families.family(FamilyId::Wireless2G4);
    // Arrivals 600 ms apart: each one comes before the 1000 ms of the previous one are over and
    // starts them again, so nothing opens in between.
    for (const auto& name : names) {
        events.onDeviceChange(arrival(name));
        timers.advance(600ms);
    }
    // After the loop 400 ms would be left; this arrival puts the timer back to the full 1000 ms.
    events.onDeviceChange(arrival(names.front()));
    EXPECT_EQ(timers.dueIn(TIMER_REOPEN_RECEIVER), Milliseconds(1000));
    EXPECT_FALSE(timers.isArmed(TIMER_REOPEN_4K_RECEIVER));
    timers.advance(999ms);
    EXPECT_EQ(family.configCount(), 0);
    timers.advance(1ms);
    EXPECT_EQ(family.configCount(), 1);
    EXPECT_FALSE(timers.isArmed(TIMER_REOPEN_RECEIVER));
}

TEST_F(DeviceEventsTest, FourKArrivalReopensBothLayouts) {
    hid.plug(FamilyId::Wireless4K);
    hid.plug(FamilyId::Wireless4KAlt);
    // Only the first receiver is announced. One timer serves both 4K layouts, so the other family
    // is opened as well.
    events.onDeviceChange(arrival(hid.configInterfaceName(hid.receivers()[0])));
    EXPECT_TRUE(timers.isArmed(TIMER_REOPEN_4K_RECEIVER));
    timers.advance(1000ms);
    EXPECT_GE(families.family(FamilyId::Wireless4K).configCount(), 1);
    EXPECT_GE(families.family(FamilyId::Wireless4KAlt).configCount(), 1);
}

TEST_F(DeviceEventsTest, ArrivalTestsAreCaseSensitiveAndNeedBothIds) {
    // In turn: the right ids in lower case, a wrong vendor id, a wrong product id, and a name
    // without any ids.
    for (const char* name : {"\\\\?\\HID#vid_1d57&pid_fa60&MI_00", "\\\\?\\HID#VID_1D58&PID_FA60&MI_00",
                             "\\\\?\\HID#VID_1D57&PID_FA61&MI_00", "\\\\?\\USB#VOLUME"})
        events.onDeviceChange(arrival(name));
    EXPECT_FALSE(timers.isArmed(TIMER_REOPEN_RECEIVER));
    EXPECT_FALSE(timers.isArmed(TIMER_REOPEN_4K_RECEIVER));
}

TEST_F(DeviceEventsTest, EveryChangeReachesTheBluetoothDetectionFirst) {
    std::vector<DeviceChange::Kind> seen;
    bool subscribed = false;
    // The first hook gets the device changes, the second is called when TIMER_BLE_SUBSCRIBE
    // expires.
    events.setHooks({[&](const DeviceChange& c) { seen.push_back(c.kind); }, [&] { subscribed = true; }});
    // A name with no ids of a receiver arms no reopen timer, yet the hook still has to see it.
    events.onDeviceChange(arrival("\\\\?\\USB#VOLUME"));
    events.onDeviceChange({DeviceChange::Kind::Removal, "\\\\?\\HID#VID_1D57&PID_FA60"});
    EXPECT_EQ(seen,
              (std::vector<DeviceChange::Kind>{DeviceChange::Kind::Arrival, DeviceChange::Kind::Removal}));
    timers.setTimer(TIMER_BLE_SUBSCRIBE, 2000);
    timers.advance(2000ms);
    EXPECT_TRUE(subscribed);
    EXPECT_FALSE(timers.isArmed(TIMER_BLE_SUBSCRIBE));
}

TEST_F(DeviceEventsTest, RemovalOfTheActiveReceiverTakesItsLinkOfflineAtOnce) {
    const int receiver = hid.plug(FamilyId::Wireless2G4);
    DeviceFamily& family = families.family(FamilyId::Wireless2G4);
    // Opened directly and not through an arrival, so no reopen timer plays a part. The successful
    // poll is what brings the link online.
    family.openFamily();
    ASSERT_TRUE(family.pollStatusSlot(0));
    ASSERT_EQ(links.online2G4.load(), 1);
    ui.clear();
    // Collected while the receiver is still plugged in, because the removal events need the names
    // afterwards.
    const auto names = hid.interfaceNames(receiver);
    hid.unplug(receiver);
    for (const auto& name : names)
        events.onDeviceChange({DeviceChange::Kind::Removal, name});
    // No time has been advanced since the unplugging: the removal itself must clear the flag,
    // without waiting for the silence timer.
    EXPECT_EQ(links.online2G4.load(), 0);
    ASSERT_FALSE(ui.effects().empty());
    EXPECT_EQ(ui.effects().back(), UiEffect::message(WM_LINK_STATE_CHANGED));
    EXPECT_TRUE(family.activeDevice().empty());
}

TEST_F(DeviceEventsTest, SilenceTimersTakeTheirLinkOffline) {
    // The two 4K layouts have a flag and a timer each but share one indicator, so each case must
    // leave the other layout offline for the hide effect to appear.
    struct Case {
        int timer;
        std::atomic<int32_t>* flag;
        const char* indicator;
    } cases[] = {{TIMER_LINK_2G4_TIMEOUT, &links.online2G4, "ms_2_wireless"},
                 {TIMER_LINK_4K_TIMEOUT, &links.online4K, "ms_2_wireless_4k"},
                 {TIMER_LINK_4K_ALT_TIMEOUT, &links.online4KAlt, "ms_2_wireless_4k"}};
    for (const auto& k : cases) {
        ui.clear();
        *k.flag = 1;
        timers.setTimer(k.timer, 6000);
        // Checks the boundary on both sides: still online at 5999 ms, offline at 6000 ms.
        timers.advance(5999ms);
        EXPECT_EQ(k.flag->load(), 1) << k.timer;
        timers.advance(1ms);
        EXPECT_EQ(k.flag->load(), 0) << k.timer;
        EXPECT_FALSE(timers.isArmed(k.timer));
        // All three effects belong to one batch, so the window gets the hidden indicator, the
        // panel rules and the message together and in this order.
        EXPECT_EQ(ui.batches(), (std::vector<std::vector<UiEffect>>{
                                    {UiEffect::hide(k.indicator), UiEffect::linkPanelRules(),
                                     UiEffect::message(WM_LINK_STATE_CHANGED)}}))
            << k.timer;
        // Expiring for a link already offline only kills itself.
        ui.clear();
        timers.setTimer(k.timer, 6000);
        timers.advance(6000ms);
        EXPECT_TRUE(ui.batches().empty());
    }
}

TEST_F(DeviceEventsTest, SilenceWaitsWhileAnApplyRunsAndUntilSixSecondsAfterItsEnd) {
    links.online4K = 1;
    activity.begin();
    // Expires in the middle of the apply, where silence proves nothing about the link: the flag
    // stays and the timer is not armed again.
    timers.setTimer(TIMER_LINK_4K_TIMEOUT, 6000);
    timers.advance(6000ms);
    EXPECT_EQ(links.online4K.load(), 1) << "no link goes offline while an apply runs";
    EXPECT_FALSE(timers.isArmed(TIMER_LINK_4K_TIMEOUT)) << "the apply's restart arms it again";
    // A timer armed by a status report during the apply expires just after it ended, before the
    // apply's own restart was carried out.
    timers.setTimer(TIMER_LINK_4K_TIMEOUT, 10);
    // With the apply begun at 0, the timer is set at 6000 and due at 6010, and the end falls at
    // 6005. It therefore expires 5 ms after the end and is held for the remaining 6000 - 5 = 5995
    // ms.
    timers.advance(5ms);
    activity.finish();
    timers.advance(5ms);
    EXPECT_EQ(links.online4K.load(), 1);
    EXPECT_EQ(timers.dueIn(TIMER_LINK_4K_TIMEOUT), Milliseconds(5995)) << "held until 6 s after the end";
    // The restart, armed after the end as applyProfile posts it.
    timers.setTimer(TIMER_LINK_4K_TIMEOUT, 6000);
    // The restart replaced the held timer at 6010, so the link goes offline at 12010, a full 6000
    // ms after the restart.
    timers.advance(5999ms);
    EXPECT_EQ(links.online4K.load(), 1);
    timers.advance(1ms);
    EXPECT_EQ(links.online4K.load(), 0);
    EXPECT_FALSE(timers.isArmed(TIMER_LINK_4K_TIMEOUT));
}

// Whichever comes first on the window, the restart of the timers or the recorded end of the
// apply, the link goes offline 6 s after the end: the restart can never be lost to the stale check.
TEST_F(DeviceEventsTest, SilenceAfterAnApplyGoesOnTimeInEitherOrderOfRestartAndEnd) {
    // How long before the end the timers were restarted. With 7 ms the timer expires 5993 ms after
    // the end and is held for 7 ms more; with 2500 ms it expires at 3500 and is held for 2500. The
    // link goes offline 6000 ms after the end each time.
    for (const Milliseconds restartBeforeEnd : {0ms, 1ms, 7ms, 2500ms}) {
        SCOPED_TRACE(restartBeforeEnd.count());
        links.online4K = 1;
        activity.begin();
        timers.setTimer(TIMER_LINK_4K_TIMEOUT, 6000);
        timers.advance(restartBeforeEnd);
        activity.finish();
        const Milliseconds end = clock.now();
        timers.advance(5999ms);
        EXPECT_EQ(links.online4K.load(), 1);
        timers.advance(1ms);
        EXPECT_EQ(links.online4K.load(), 0) << "offline at " << (clock.now() - end).count() << " ms";
        // A long stretch afterwards shows that the holding does not go on rearming the timer once
        // the link is offline.
        timers.advance(60000ms);
        EXPECT_FALSE(timers.isArmed(TIMER_LINK_4K_TIMEOUT));
    }
    // And with the restart after the end.
    links.online4K = 1;
    activity.begin();
    activity.finish();
    // Here the timer expires 6003 ms after the end, past the span in which it would be held, so it
    // takes the link offline at its first expiry.
    timers.advance(3ms);
    timers.setTimer(TIMER_LINK_4K_TIMEOUT, 6000);
    timers.advance(5999ms);
    EXPECT_EQ(links.online4K.load(), 1);
    timers.advance(1ms);
    EXPECT_EQ(links.online4K.load(), 0);
}

// The real applyProfile with a window that carries out every post at once and lets 1 ms pass
// after each: the mouse's last report came before the apply, so the link goes 6 s after the end.
TEST_F(DeviceEventsTest, LinkGoesOfflineAfterARealApplyWhoseRestartIsArmedAtOnce) {
    struct ImmediateWindow final : UiSink {
        ManualTimerService* timers = nullptr;
        ManualClock* clock = nullptr;
        // Messages have no effect here except that time passes.
        void postMessage(uint32_t, uintptr_t, intptr_t) override { clock->advance(1ms); }
        // Only the timer effects are carried out, on the same timers that feed events; the others
        // are ignored.
        void postEffects(std::vector<UiEffect> effects) override {
            for (const auto& e : effects) {
                if (e.kind == UiEffect::Kind::StartTimer) timers->setTimer(e.value, e.interval, e.periodic);
                if (e.kind == UiEffect::Kind::StopTimer) timers->killTimer(e.value);
            }
            // A timer started by this batch is already 1 ms old when the apply goes on, so the
            // restart and the recorded end need not share a time.
            clock->advance(1ms);
        }
    } window;
    window.timers = &timers;
    window.clock = &clock;

    testing::StoreFixture fx;
    // The sender gets link flags of its own, so nothing it does while sending can touch the flag
    // under test.
    LinkState sendLinks;
    sendLinks.online4K = 1; // the sender writes nowhere: no handle
    CommandSender sender(sendLinks, clock);
    links.online4K = 1;
    timers.setTimer(TIMER_LINK_4K_TIMEOUT, 6000); // the last report
    timers.advance(2000ms);
    // Handing over activity lets the apply record its begin and end, on which the silence check
    // relies.
    applyProfile(fx.store, sender, window, {}, &activity);
    ASSERT_TRUE(activity.endedAt());
    const Milliseconds end = *activity.endedAt();
    // The clock may have moved on since the end, so only the rest is advanced: if it stands 1 ms
    // past the end, that is 5998 ms. The check then falls exactly 5999 ms after the end.
    timers.advance(end + 5999ms - clock.now());
    EXPECT_EQ(links.online4K.load(), 1);
    timers.advance(1ms);
    EXPECT_EQ(links.online4K.load(), 0);
    timers.advance(60000ms);
    EXPECT_FALSE(timers.isArmed(TIMER_LINK_4K_TIMEOUT));
}

TEST_F(DeviceEventsTest, FourKIndicatorStaysWhileTheOtherLayoutIsOnline) {
    links.online4K = 1;
    links.online4KAlt = 1;
    timers.setTimer(TIMER_LINK_4K_ALT_TIMEOUT, 6000);
    timers.advance(6000ms);
    // No hide effect leads this batch: the other layout is still online and uses the same
    // indicator.
    EXPECT_EQ(ui.batches(), (std::vector<std::vector<UiEffect>>{
                                {UiEffect::linkPanelRules(), UiEffect::message(WM_LINK_STATE_CHANGED)}}));
}

TEST_F(DeviceEventsTest, DelayedApplyAndScroll) {
    timers.setTimer(TIMER_APPLY_DELAY, 2000);
    // Setting a timer that is already armed replaces it, so the window gets a single WM_APPLY_NOW.
    timers.setTimer(TIMER_APPLY_DELAY, 2000); // restarted, fires once
    timers.setTimer(TIMER_SCROLL_SETTINGS, 10);
    timers.advance(3000ms);
    EXPECT_EQ(ui.messages(), (std::vector<RecordingUiSink::Message>{{WM_APPLY_NOW, 0, 0}}));
    const auto effects = ui.effects();
    // The scroll timer is due at 10 ms and the apply at 2000 ms, so the scroll is the first
    // recorded effect.
    EXPECT_EQ(effects.front(), UiEffect::scrollToEnd("ms_2_ver_setting"));
    EXPECT_FALSE(timers.isArmed(TIMER_APPLY_DELAY));
    EXPECT_FALSE(timers.isArmed(TIMER_SCROLL_SETTINGS));
}

TEST_F(DeviceEventsTest, ChargingRingClimbsByTwoAndWrapsAfterOneHundred) {
    timers.setTimer(TIMER_CHARGE_ANIMATION, 30, true);
    // 53 ticks of 30 ms: 51 for the climb from 0 to 100 in steps of two, and two more to see the
    // wrap.
    timers.advance(Milliseconds(30 * 53));
    std::vector<int> shown;
    for (const auto& e : ui.effects()) {
        ASSERT_EQ(e.kind, UiEffect::Kind::SetProgress);
        EXPECT_EQ(e.control, "ms_2_progress_power");
        shown.push_back(e.value);
    }
    ASSERT_EQ(shown.size(), 53u);
    for (int i = 0; i <= 50; ++i)
        EXPECT_EQ(shown[size_t(i)], 2 * i);
    // Index 50 showed 100; the next tick starts over at 0 instead of going on to 102.
    EXPECT_EQ(shown[51], 0);
    EXPECT_EQ(shown[52], 2);
    // The timer is periodic and nothing in the animation ends it.
    EXPECT_TRUE(timers.isArmed(TIMER_CHARGE_ANIMATION));
}

TEST_F(DeviceEventsTest, UnknownTimersAreNotHandled) {
    // False tells the caller that the timer is not one of these. A known timer returns true even
    // when it had nothing to do, as the subscription timer without a hook shows.
    EXPECT_FALSE(events.onTimer(TIMER_SHOW_INSERTED));
    EXPECT_FALSE(events.onTimer(527));
    EXPECT_TRUE(events.onTimer(TIMER_BLE_SUBSCRIBE)); // no hook yet: nothing happens
}

TEST_F(DeviceEventsTest, SimulatedPlugAndUnplugThroughTheNotifications) {
    SimDeviceNotifications notifications(hid);
    ASSERT_TRUE(notifications.start([this](const DeviceChange& c) { events.onDeviceChange(c); }));
    const int receiver = hid.plug(FamilyId::Wireless4K);
    // Plugging in delivered the arrivals by itself; this lets the 1000 ms before the reopening
    // pass.
    timers.advance(1000ms);
    DeviceFamily& family = families.family(FamilyId::Wireless4K);
    ASSERT_EQ(family.configCount(), 1);
    ASSERT_TRUE(family.pollStatusSlot(0));
    EXPECT_EQ(links.online4K.load(), 1);
    // The removal also comes through the notifications, so the link is offline as soon as unplug
    // returns, with no time advanced.
    hid.unplug(receiver);
    EXPECT_EQ(links.online4K.load(), 0);
    notifications.stop();
}

} // namespace
} // namespace velkaro
