// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated mouse on its cable behind the driver library's entry points, driven through the
// wired link as the program drives it: frames reach the mouse and the log, the cable comes and
// goes, and its charging reaches the receivers (the wiring's choice of it: tests/wiring).

#include "common/window_queue.h"
#include "sim_log_lines.h"

#include "common/temp_folder.h"
#include "links/driver_link.h"
#include "platform/window_messages.h"
#include "profiles/profile_defaults.h"
#include "protocol/apply_plan.h"
#include "protocol/command_sender.h"
#include "protocol/status_decoder.h"
#include "protocol/store_fixture.h"
#include "sim/sim_control.h"
#include "sim/simulated_hid.h"
#include "sim/simulated_wired.h"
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

using E = UiEffect;

// Looks for one exact effect anywhere in the recording. Other effects and their order don't
// matter, so a test fails only when the effect it names is absent.
bool contains(const std::vector<UiEffect>& effects, const UiEffect& e) {
    return std::find(effects.begin(), effects.end(), e) != effects.end();
}

// Members are destroyed in reverse order, and the layout relies on it: the link goes before the
// window it posts to and before the simulation behind its entry points, and the simulation goes
// before the hid it points at.
class SimulatedWiredTest : public ::testing::Test {
  protected:
    testing::TempFolder folder;
    testing::StoreFixture fx;
    ManualClock clock;
    SimulatedHid hid{clock};
    std::optional<SimulatedWired> wired;
    LinkState links;
    RecordingUiSink ui;
    StatusDecoder decoder{fx.store, links, ui};
    // The lambda looks link up when a timer fires, not when it is built, so it may name a member
    // declared further down. No timer may fire before link has been emplaced.
    ManualTimerService timers{clock, [this](int id) { link->onTimer(id); }};
    testing::WindowQueue window;
    std::optional<DriverLink> link;
    CommandSender sender{links, clock};

    // Without the receivers' own periodic reports, whatever a test reads from a receiver was
    // caused by a step of that test.
    void SetUp() override { hid.setPeriodicReports(false); }

    // The order matters: the entry points act on a live simulation, so wired is made first, and
    // the link needs its entries before start() opens the devices. The sender gets its write
    // function last, from the finished link.
    void startWith(SimWiredOptions options) {
        wired.emplace(&hid, options);
        link.emplace(links, decoder, timers, ui, window.target());
        link->useEntries(SimulatedWired::entries());
        link->start();
        sender.setWiredWrite(link->wiredWrite());
    }
    // A period of 0 stops the mouse from reporting by itself, which lets the tests expect exact
    // message counts from the window.
    static SimWiredOptions quiet() {
        SimWiredOptions o;
        o.reportPeriodMs = 0;
        return o;
    }
    // Closes the link while the window and the simulation still exist. Tests that never make a
    // link skip this, and the battery test has already torn its link down, so a second teardown()
    // has to be harmless.
    void TearDown() override {
        if (link) link->teardown();
    }
};

TEST_F(SimulatedWiredTest, AFullApplyOverTheCableReachesTheMouseAndTheLog) {
    SimWiredOptions options = quiet();
    options.logPath = folder.path() + "/sim.log";
    options.statePath = folder.path() + "/state.json";
    startWith(options);
    ASSERT_EQ(links.wiredState.load(), 1);

    ProfileRecord profile = newProfileRecord();
    profile.pollingRate = 6;
    std::vector<std::string> expected;
    const std::vector<CommandBuffer> plan = planApply(profile, profile, true);
    for (const CommandBuffer& command : plan) {
        // One command may become several wired reports, so the expected list is built per report,
        // in sending order. It comes from reportsForLink rather than from the link, which gives
        // the comparison its own source.
        for (const auto& report : reportsForLink(LinkKind::Wired, command))
            expected.push_back(hexLine(report));
        sender.sendCommand(command);
    }
    // Guards against a hollow pass: with an empty plan, the comparisons below would match nothing
    // with nothing.
    ASSERT_FALSE(expected.empty());

    std::vector<std::string> received;
    for (const auto& frame : wired->receivedFrames())
        received.push_back(hexLine(frame));
    EXPECT_EQ(received, expected);
    // The log is read while the simulation is still running, so each line has to be in the file by
    // the time its write returns.
    EXPECT_EQ(lines(options.logPath), expected);
    EXPECT_EQ(wired->refusedWrites(), 0);
    // The mouse took every frame: its settings are the profile's.
    const SimMouseSettings s = wired->mouse().settings();
    // The profile holds an index (6) while the mouse holds a code, so the index is translated
    // before comparing. The next check counts whole commands, not frames, hence plan.size() and
    // not expected.size().
    EXPECT_EQ(s.pollingCode, SimulatedMouse::pollingCodeOfIndex(6));
    EXPECT_EQ(wired->mouse().stats().acceptedCommands, int(plan.size()));
    EXPECT_EQ(wired->mouse().stats().rejectedFrames, 0);
    std::ifstream state(options.statePath);
    EXPECT_TRUE(state.good());
}

TEST_F(SimulatedWiredTest, PullingTheCableTakesTheLinkDownAndPluggingItBringsItBack) {
    startWith(quiet());
    ASSERT_EQ(links.wiredState.load(), 1);

    wired->unplugCable();
    // Pulling the cable only posts a message. The link changes state when the window is pumped,
    // and here exactly one message is due.
    EXPECT_EQ(window.pump(*link), 1u);
    EXPECT_EQ(links.wiredState.load(), 2);
    EXPECT_FALSE(wired->reportDeviceOpen());
    const uint8_t frame[64] = {0x04};
    EXPECT_EQ(link->writeUsb(frame, sizeof frame), -1);

    wired->plugCable();
    EXPECT_EQ(window.pump(*link), 1u);
    // The arrival has been handled, yet the state stays 2: the link waits kWiredArrivalDelayMs
    // before it opens the devices. The manual clock makes that wait visible, and advancing it
    // brings the state to 1.
    EXPECT_EQ(links.wiredState.load(), 2);
    timers.advance(Milliseconds(kWiredArrivalDelayMs));
    EXPECT_EQ(links.wiredState.load(), 1);
    EXPECT_TRUE(wired->reportDeviceOpen());
    EXPECT_TRUE(wired->featureDeviceOpen());
    EXPECT_EQ(link->writeUsb(frame, sizeof frame), 64);
}

TEST_F(SimulatedWiredTest, PluggingTheCableWhileTheReceiverIsOnlineMakesTheMouseChargeAndTakesOver) {
    const int receiver = hid.plug(FamilyId::Wireless2G4);
    // The receiver's status interface is opened before the cable moves, so that the report caused
    // by plugging has a reader.
    HidHandle status = hid.openPath(hid.statusInterfaceName(receiver));
    ASSERT_TRUE(status);
    SimWiredOptions options = quiet();
    options.pluggedAtStart = false;
    startWith(options);
    EXPECT_EQ(links.wiredState.load(), 0);
    // Set by hand, because nothing in this test feeds the receiver's reports to the decoder. It
    // gives the cable an online wireless link to take over from.
    links.online2G4 = 1;

    wired->plugCable();
    // The receiver tells of the charging at once.
    uint8_t report[64] = {};
    ASSERT_GE(status->read(report, sizeof report), 5);
    // Only the first four bytes are compared: 0x40 marks charging here, and the battery level that
    // follows in byte 4 is left open.
    EXPECT_EQ(std::vector<uint8_t>(report, report + 4), (std::vector<uint8_t>{0x03, 0x91, 0x40, 0x03}));
    EXPECT_TRUE(wired->mouse().settings().charging);

    window.pump(*link);
    timers.advance(Milliseconds(kWiredArrivalDelayMs));
    EXPECT_EQ(links.wiredState.load(), 1);
    EXPECT_EQ(links.online2G4.load(), 0);
    const auto effects = ui.effects();
    EXPECT_TRUE(contains(effects, E::show(kWiredIndicator)));
    EXPECT_TRUE(contains(effects, E::hide("ms_2_wireless")));
    // With both links known, the choice for a command now falls on the cable.
    EXPECT_EQ(linkForCommand(links, CommandBuffer{}), LinkKind::Wired);

    wired->unplugCable();
    EXPECT_FALSE(wired->mouse().settings().charging);
}

TEST_F(SimulatedWiredTest, ReportsOfTheMouseArriveAsDriverReports) {
    startWith(quiet());
    ASSERT_TRUE(wired->sendStatus(0x40, 0x5003)); // charging, 80 %
    std::vector<std::vector<uint8_t>> reports;
    ASSERT_EQ(window.take(&reports).size(), 1u);
    // The second argument of sendStatus travels low byte first: 0x5003 gives 0x03 in byte 3 and
    // 0x50, which is 80, in byte 4. The rest of the 64 bytes stay zero.
    std::vector<uint8_t> expected(64, 0);
    expected[0] = 0x03;
    expected[1] = 0x91;
    expected[2] = 0x40;
    expected[3] = 0x03;
    expected[4] = 0x50;
    EXPECT_EQ(reports, std::vector<std::vector<uint8_t>>{expected});

    // Sent again because take() removed the first report without the link seeing it. This one is
    // pumped through the link and decoder, and the cleared sink holds just its effects.
    ASSERT_TRUE(wired->sendStatus(0x40, 0x5003));
    ui.clear();
    window.pump(*link);
    EXPECT_TRUE(contains(ui.effects(), E::setTextKey(kPowerLabel, kChargingTextKey)));

    // With the report device closed nothing is posted.
    wired->unplugCable();
    // Drops the cable's own message unhandled, so the count below covers reports alone. The link
    // never hears of the unplugging, so the refusal comes from the simulation itself.
    window.take();
    EXPECT_FALSE(wired->sendStatus(0x40, 0x5003));
    EXPECT_EQ(window.size(), 0u);
}

TEST_F(SimulatedWiredTest, OnTheCableTheBatteryChargesReportByReport) {
    SimWiredOptions options;
    options.reportPeriodMs = 5;
    wired.emplace(&hid, options);
    // startWith() isn't used here, since the battery has to be set before the link starts and
    // reports begin to flow.
    wired->mouse().setBattery(98, true);
    link.emplace(links, decoder, timers, ui, window.target());
    link->useEntries(SimulatedWired::entries());
    link->start();
    ASSERT_TRUE(window.waitFor(3));
    // Reports come in real time, not by the manual clock. Stopping them before take() keeps the
    // list from growing while it is checked.
    link->teardown();
    std::vector<std::vector<uint8_t>> reports;
    window.take(&reports);
    ASSERT_GE(reports.size(), 3u);
    // Each report raises the level by one before it is sent: 98 becomes 99, then 100, where it
    // stays. Byte 3 changes from 0x03 to 0x02 once the battery is full.
    EXPECT_EQ(std::vector<uint8_t>(reports[0].begin(), reports[0].begin() + 5),
              (std::vector<uint8_t>{0x03, 0x91, 0x40, 0x03, 99}));
    EXPECT_EQ(std::vector<uint8_t>(reports[1].begin(), reports[1].begin() + 5),
              (std::vector<uint8_t>{0x03, 0x91, 0x40, 0x02, 100}));
    EXPECT_EQ(reports[2][4], 100);
    // Once the monitor is closed nothing more is posted.
    wired->plugCable();
    wired->unplugCable();
    // Thirty milliseconds are six report periods of 5 ms, long enough for a reporter that was
    // still running to show itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(window.size(), 0u);
}

TEST_F(SimulatedWiredTest, EntryPointsReachTheLiveSimulationOnly) {
    const DriverEntryTable t = SimulatedWired::entries();
    {
        SimulatedWired first(nullptr, quiet());
        EXPECT_EQ(t.Open_ReportDevice(), 0); // no Set_VIDPID yet: not this mouse
        t.Set_VIDPID(0x1D57, 0xFA01);
        EXPECT_EQ(t.Open_ReportDevice(), 1);
        EXPECT_EQ(t.Open_FeatureDevice(), 1);
        uint8_t feature[64] = {0x05, 0xAA};
        EXPECT_EQ(t.SetFeature(feature, sizeof feature), 64);
        EXPECT_EQ(t.GetFeature(feature, sizeof feature), 64);
        // The 0xAA put there by the caller has been overwritten, which shows that GetFeature
        // really filled the buffer.
        EXPECT_EQ(feature[1], 0);
        uint8_t wrongId[64] = {0x06};
        EXPECT_EQ(t.SetFeature(wrongId, sizeof wrongId), -1);
        // The feature with id 0x06 was refused and isn't recorded, so the list holds just the
        // accepted one.
        EXPECT_EQ(first.receivedFeatures().size(), 1u);
        uint8_t input[64];
        EXPECT_EQ(t.ReadUSB(input, sizeof input), 0);

        // The newest simulation takes over the entry points, though the first still exists. It
        // starts without ids, so Set_VIDPID has to be called again before its report device opens.
        SimulatedWired second(nullptr, quiet());
        EXPECT_EQ(t.Open_ReportDevice(), 0);
        t.Set_VIDPID(0x1D57, 0xFA01);
        EXPECT_EQ(t.Open_ReportDevice(), 1);
        const uint8_t frame[64] = {0x04};
        EXPECT_EQ(t.WriteUSB(frame, sizeof frame), 64);
        EXPECT_EQ(second.receivedFrames().size(), 1u);
        EXPECT_TRUE(first.receivedFrames().empty());
    }
    // Both simulations are gone but the table is still held. Its functions must then fail with
    // their usual values instead of touching a destroyed object.
    const uint8_t frame[64] = {0x04};
    EXPECT_EQ(t.WriteUSB(frame, sizeof frame), -1);
    EXPECT_EQ(t.Open_ReportDevice(), 0);
}

TEST(SimulatedWiredControl, PlugAndUnplugWiredMoveTheCable) {
    ManualClock clock;
    SimulatedHid hid(clock);
    std::string error;
    // The hid knows of no cable until a SimulatedWired is built on it, so the same command fails
    // here and succeeds below.
    EXPECT_FALSE(runSimCommand(hid, "plug wired", error));
    EXPECT_EQ(error, "no simulated cable");

    SimWiredOptions options;
    options.reportPeriodMs = 0;
    options.pluggedAtStart = false;
    SimulatedWired wired(&hid, options);
    testing::WindowQueue window;
    const DriverEntryTable t = SimulatedWired::entries();
    ASSERT_EQ(t.Open_DevMonitor(&window.target(), WM_DRIVER_REPORT, WM_DRIVER_STATE), 1);
    EXPECT_TRUE(runSimCommand(hid, "plug wired", error)) << error;
    EXPECT_TRUE(wired.cablePlugged());
    // The extra blanks are deliberate: the command is split into words, however they are spaced.
    EXPECT_TRUE(runSimCommand(hid, "  unplug   wired", error)) << error;
    EXPECT_FALSE(wired.cablePlugged());
    // The monitor holds the address of the window's target, and the window is destroyed before
    // wired, so it is closed here. The two messages already posted stay in the queue: wParam 1 for
    // plugged, 0 for unplugged.
    t.Close_DevMonitor();
    const auto messages = window.take();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].message, uint32_t(WM_DRIVER_STATE));
    EXPECT_EQ(messages[0].wParam, 1u);
    EXPECT_EQ(messages[1].message, uint32_t(WM_DRIVER_STATE));
    EXPECT_EQ(messages[1].wParam, 0u);
    // The receivers' commands are as they were.
    EXPECT_TRUE(runSimCommand(hid, "plug 2g4", error)) << error;
    EXPECT_EQ(hid.receivers().size(), 1u);
}

} // namespace
} // namespace velkaro
