// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/temp_folder.h"
#include "links/ble_test_support.h"
#include "links/link_test_support.h"
#include "protocol/store_fixture.h"
#include "sim_log_lines.h"

#include "links/ble_link.h"
#include "links/device_events.h"
#include "links/device_family.h"
#include "platform/window_messages.h"
#include "protocol/apply_profile.h"
#include "protocol/command_sender.h"
#include "protocol/status_decoder.h"
#include "sim/sim_control.h"
#include "sim/sim_device_notifications.h"
#include "sim/simulated_ble_gatt.h"
#include "sim/simulated_hid.h"
#include "support/manual_clock.h"
#include "support/manual_timer_service.h"
#include "support/recording_ui_sink.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>

namespace velkaro {
namespace {

using testing::hexLine;
using testing::lines;

using namespace std::chrono_literals;
using E = UiEffect;

// The link against the simulated mouse, wired as the program wires it.
struct SimulatedBleTest : ::testing::Test {
    // These tests run the link, decoder and command sender against a simulated mouse and compare
    // both ends. Commands leave through sender and link.writer() and arrive in hid's mouse and its
    // log; notifications return through gatt and decoder into fx.store. Arrivals and removals go
    // from notifications to events, and so do timer ids, which fire only when a test advances the
    // manual clock. The members are built in the order written, so each one must follow those its
    // constructor takes.
    testing::Watchdog watchdog{"the test", 60s};
    testing::StoreFixture fx;
    testing::TempFolder logFolder;
    ManualClock clock;
    SimulatedHid hid{clock, SimOptions{logFolder.path() + "/sim.log", {}, 1000}};
    SimulatedBleGatt gatt{hid};
    SimDeviceNotifications notifications{hid};
    LinkState links;
    RecordingUiSink ui;
    StatusDecoder decoder{fx.store, links, ui};
    test::IgnoringDecoder nullHandler;
    DeviceFamilies families{hid, links, ui, nullHandler};
    ApplyActivity activity{clock};
    // The callback names events, which is declared further down. That works because it captures
    // this and runs only once a timer fires, after the fixture is complete.
    ManualTimerService timers{clock, [this](int id) { events.onTimer(id); }};
    BleLink link{gatt, hid, links, timers, ui, decoder};
    DeviceEvents events{families, links, timers, ui, activity, link.hooks()};
    CommandSender sender{links, clock};

    void SetUp() override {
        sender.setBleWrite(link.writer());
        notifications.start([this](const DeviceChange& change) { events.onDeviceChange(change); });
    }
    // Stopping here matters because events is destroyed before notifications; a change delivered
    // in between would reach a dead object.
    void TearDown() override { notifications.stop(); }
};

TEST_F(SimulatedBleTest, ConnectSubscribeApplyAndDisconnect) {
    EXPECT_EQ(link.detectAtInit(true), 0);
    gatt.connect();
    EXPECT_EQ(links.bleOnline.load(), 1);
    // Connecting only marks the link online. The subscription waits for a timer, so without this
    // step there is no registration and no battery report.
    timers.advance(Milliseconds(kBleSubscribeDelayMs));
    ASSERT_TRUE(link.subscribed());
    EXPECT_EQ(gatt.registrations(), 1u);

    // The mouse tells its battery after the subscription (80 %, on battery).
    ASSERT_TRUE(gatt.waitDelivered(5s));
    const auto effects = ui.effects();
    // Guards the size() - 2 below from wrapping. Only the last two effects are compared, since
    // connecting may have added others before them.
    ASSERT_GE(effects.size(), 2u);
    EXPECT_EQ(effects[effects.size() - 2], E::progress(kPowerProgress, 80));
    EXPECT_EQ(effects.back(), E::setText(kPowerLabel, "80%"));

    // A full apply over Bluetooth LE: every command but the polling rate reaches the mouse as is.
    fx.store.setFullApplyPending();
    std::vector<std::string> expected;
    size_t pollingRate = 0;
    // The step callback collects the reports that should arrive, in the order of the apply, while
    // the commands themselves go through sender.
    const ApplyResult result = applyProfile(fx.store, sender, ui, [&](const ApplyStep& step) {
        if (!step.command) return;
        if (step.command->code() == kPollingRateCode) ++pollingRate;
        for (const auto& report : reportsForLink(LinkKind::BluetoothLE, *step.command))
            expected.push_back(hexLine(report));
    });
    EXPECT_TRUE(result.full);
    EXPECT_EQ(pollingRate, 1u);
    // The difference of one is the polling-rate command: it is counted as sent but adds no report
    // for this link.
    ASSERT_EQ(expected.size() + 1, result.commandsSent);
    EXPECT_EQ(lines(logFolder.path() + "/sim.log"), expected);
    std::vector<std::string> written;
    for (const auto& w : gatt.writes())
        written.push_back(hexLine(w));
    EXPECT_EQ(written, expected);
    EXPECT_EQ(hid.mouse().stats().rejectedFrames, 0);
    const ProfileRecord current = fx.store.currentCopy();
    EXPECT_EQ(hid.mouse().settings().dpiValue[0], current.dpiValue[0]);
    EXPECT_EQ(hid.mouse().settings().lightingMode, current.lightingMode);

    // A DPI press on the mouse comes back through the notification thread.
    gatt.pressDpiButton();
    // The notification is delivered on another thread, so the store may be read only after this
    // wait.
    ASSERT_TRUE(gatt.waitDelivered(5s));
    EXPECT_EQ(fx.store.currentCopy().dpiStage, hid.mouse().settings().dpiStage);

    ui.clear();
    gatt.disconnect();
    EXPECT_EQ(links.bleOnline.load(), 0);
    EXPECT_FALSE(link.subscribed());
    EXPECT_EQ(gatt.registrations(), 0u);
    // The whole list is compared, so an extra effect or a changed order fails the test.
    EXPECT_EQ(ui.effects(),
              (std::vector<UiEffect>{E::hide(kBleIndicator), E::message(WM_LINK_STATE_CHANGED)}));
    const uint8_t wake[] = {0x07, 0x08, 1, 0, 0, 0, 0, 8};
    // Once disconnected, a write reports 0 bytes instead of reaching the mouse.
    EXPECT_EQ(link.bleWrite(wake, sizeof wake), 0);
}

TEST_F(SimulatedBleTest, MouseConnectedAtStart) {
    gatt.connect();
    ASSERT_EQ(link.detectAtInit(true), 1);
    ui.clear();
    // The arrival already connected the link; the page's start hands it bleOnline once more.
    link.init(links.bleOnline.load());
    timers.advance(Milliseconds(kBleSubscribeDelayMs));
    EXPECT_TRUE(link.subscribed());
    // The repeated connect must not subscribe twice, or each notification would be handled twice.
    EXPECT_EQ(gatt.registrations(), 1u);
    gatt.setLightingModeOnDevice(3);
    ASSERT_TRUE(gatt.waitDelivered(5s));
    EXPECT_EQ(fx.store.currentCopy().lightingMode, 3);
}

TEST_F(SimulatedBleTest, ControlCommandsConnectAndDisconnectTheMouse) {
    std::string error;
    // The command is given to hid alone; gatt and the link follow because they are wired to it.
    ASSERT_TRUE(runSimCommand(hid, "plug ble", error)) << error;
    EXPECT_EQ(links.bleOnline.load(), 1);
    EXPECT_TRUE(gatt.connected());
    ASSERT_TRUE(runSimCommand(hid, "unplug ble", error)) << error;
    EXPECT_EQ(links.bleOnline.load(), 0);
    // The mouse is already gone, so the same command now fails and has to give a reason.
    EXPECT_FALSE(runSimCommand(hid, "unplug ble", error));
    EXPECT_FALSE(error.empty());
}

} // namespace
} // namespace velkaro
