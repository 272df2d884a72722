// SPDX-License-Identifier: GPL-3.0-or-later
// The driver library itself, libhiddriver_4k_1.so loaded as the program loads it, against the
// mouse on its cable played through /dev/uhid: arrival and removal through its post function, the
// program's frames reaching the report interface byte for byte as velkaro-cli prints them, input
// reports arriving as 1555, and closing while another thread writes.
//
// The host hands in the library and `velkaro-cli frames --link wired` of a first-run profile
// (run_vm_test.sh copies VELKARO_VM_FILES to /data).

#include "uhid_wired_mouse.h"
#include "vm_support.h"

#include "common/window_queue.h"
#include "libs/hiddriver/wired_interfaces.h"
#include "links/driver_link.h"
#include "platform/window_messages.h"
#include "protocol/status_decoder.h"
#include "protocol/store_fixture.h"
#include "support/manual_clock.h"
#include "support/manual_timer_service.h"
#include "support/recording_ui_sink.h"

#include <fstream>
#include <future>
#include <sstream>

namespace velkaro::vm {
namespace {

// Runs the loaded driver library against a uhid mouse and checks both ends: what the mouse
// received, and what the library posted to a window queue. The fixture loads the library and sets
// the IDs before each test. The tests then plug the mouse, open the monitor and open the devices,
// in the order each case needs. Posting and delivery happen outside the test's thread, so checks
// wait for a message, a report or an open count first. Two tests hand the library to a DriverLink,
// whose teardown then does the closing in place of the fixture.
constexpr const char* kLibrary = "/data/" VELKARO_HIDDRIVER_LIBRARY;
constexpr const char* kFramesFile = "/data/wired_frames.txt";

using Bytes = std::vector<uint8_t>;
using velkaro::testing::WindowQueue;

// ADD_FAILURE records the failure but does not stop the test, so callers still have to assert the
// returned pointer before using it.
std::unique_ptr<UhidWiredMouse> plugWiredMouse() {
    std::string error;
    auto mouse = UhidWiredMouse::create(kWiredPort, &error);
    if (!mouse) ADD_FAILURE() << "cannot make the wired mouse: " << error;
    return mouse;
}

// Reads one frame per line as hex bytes split by whitespace: "04 0A FF" becomes {0x04, 0x0A,
// 0xFF}. Blank lines give no frame, and a file that cannot be opened gives an empty list, which
// the caller has to check. A token that is not hex makes std::stoul throw.
std::vector<Bytes> cliFrames() {
    std::vector<Bytes> frames;
    std::ifstream in(kFramesFile);
    for (std::string line; std::getline(in, line);) {
        std::istringstream hexBytes(line);
        Bytes frame;
        for (std::string b; hexBytes >> b;)
            frame.push_back(uint8_t(std::stoul(b, nullptr, 16)));
        if (!frame.empty()) frames.push_back(std::move(frame));
    }
    return frames;
}

// Keeps only the state messages, so report messages in the queue do not disturb a comparison. In
// these tests wParam is 1 for arrival and 0 for removal.
std::vector<std::pair<uint32_t, uintptr_t>> states(const std::vector<WindowQueue::Message>& messages) {
    std::vector<std::pair<uint32_t, uintptr_t>> out;
    for (const auto& m : messages)
        if (m.message == WM_DRIVER_STATE) out.push_back({m.message, m.wParam});
    return out;
}

class WiredDriverTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(library.load(kLibrary)) << library.error() << " (run with VELKARO_VM_FILES, see README)";
        entries = resolveDriverEntries(library);
        ASSERT_NE(entries.WriteUSB, nullptr);
        // The IDs are set here so that they are in place before any test opens the monitor or a
        // device.
        entries.Set_VIDPID(hiddriver::kWiredVendorId, hiddriver::kWiredProductId);
    }
    void TearDown() override {
        // A test that gave the closing to a DriverLink empties the table, which makes this block
        // skip. Otherwise the monitor is closed here, before the window it posts to is destroyed.
        if (entries.Close_DevMonitor) {
            entries.Close_FeatureDevice();
            entries.Close_DevMonitor();
            entries.Close_ReportDevice();
        }
    }

    // Members are destroyed in reverse order, so the window goes before the library. The monitor
    // must therefore be closed by the end of TearDown, or it would still hold a target that no
    // longer exists.
    RunTimeLibrary library;
    DriverEntryTable entries;
    WindowQueue window;
};

using State = std::pair<uint32_t, uintptr_t>;

TEST_F(WiredDriverTest, ArrivalAndRemovalArePostedOnceEach) {
    // The monitor opens before the mouse is plugged, so the arrival happens under its watch and is
    // posted as a message.
    ASSERT_EQ(entries.Open_DevMonitor(&window.target(), WM_DRIVER_REPORT, WM_DRIVER_STATE), 1);
    auto mouse = plugWiredMouse();
    ASSERT_TRUE(mouse);
    ASSERT_TRUE(window.waitFor(1, std::chrono::seconds(10)));
    // However many interfaces the mouse has, it arrives once.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(states(window.take()), (std::vector<State>{{WM_DRIVER_STATE, 1}}));
    // Announced: the report device opens.
    EXPECT_EQ(entries.Open_ReportDevice(), 1);
    EXPECT_EQ(entries.Open_FeatureDevice(), 1);

    mouse.reset();
    // The earlier take() emptied the queue, so this waits for the removal and not for the arrival
    // again.
    ASSERT_TRUE(window.waitFor(1, std::chrono::seconds(10)));
    // Three kernel devices vanish together. The pause gives a second removal message time to show
    // up and fail the comparison below.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(states(window.take()), (std::vector<State>{{WM_DRIVER_STATE, 0}}));
    entries.Close_ReportDevice();
    // With the mouse gone there is nothing to open, and the call reports that with 0, where
    // success gives 1.
    EXPECT_EQ(entries.Open_ReportDevice(), 0);
}

TEST_F(WiredDriverTest, TheProgramsFramesReachTheReportInterfaceByteForByte) {
    const std::vector<Bytes> expected = cliFrames();
    ASSERT_FALSE(expected.empty()) << "no frames in " << kFramesFile;
    // Each frame must have the full report size, since the byte counts and contents below are
    // compared against whole reports.
    for (const Bytes& f : expected)
        ASSERT_EQ(f.size(), hiddriver::kWiredReportSize);

    auto mouse = plugWiredMouse();
    ASSERT_TRUE(mouse);
    // The program's side: the link started with the mouse on the cable, its WriteUSB hook.
    velkaro::testing::StoreFixture fx;
    LinkState links;
    RecordingUiSink ui;
    StatusDecoder decoder(fx.store, links, ui);
    ManualClock clock;
    ManualTimerService timers(clock, [](int) {});
    DriverLink link(links, decoder, timers, ui, window.target());
    ASSERT_TRUE(link.loadLibrary(kLibrary)) << link.loadError();
    link.start();
    // Read without waiting: start() must have found the mouse that was already plugged by the time
    // it returns.
    ASSERT_EQ(links.wiredState.load(), 1);
    const CommandSender::WiredWrite write = link.wiredWrite();
    for (const Bytes& f : expected)
        EXPECT_EQ(write(f.data(), f.size()), int(f.size()));

    // A successful write does not mean the uhid side has seen the report yet, so the test waits
    // for the full count before it reads the list.
    ASSERT_TRUE(mouse->reportDevice().waitForReports(expected.size(), std::chrono::seconds(10)));
    std::vector<Bytes> received;
    for (const UhidReport& r : mouse->reportDevice().reports()) {
        EXPECT_EQ(r.kind, UhidReport::Kind::Output);
        received.push_back(r.bytes);
    }
    // Comparing whole lists checks the order and number of frames as well as their bytes, with the
    // report ID in front.
    EXPECT_EQ(received, expected);
    // No frame may stray to the other two interfaces of the same mouse.
    EXPECT_TRUE(mouse->featureDevice().reports().empty());
    EXPECT_TRUE(mouse->pointer().reports().empty());
    link.teardown();
    entries = {}; // the link closed the library's devices and monitor
}

TEST_F(WiredDriverTest, InputReportsArriveAsDriverReportsWithTheirBytes) {
    auto mouse = plugWiredMouse();
    ASSERT_TRUE(mouse);
    // The mouse is already there when the monitor opens, and no state message is posted for it.
    // That is why exactly one message, the report, is expected further down.
    ASSERT_EQ(entries.Open_DevMonitor(&window.target(), WM_DRIVER_REPORT, WM_DRIVER_STATE), 1);
    ASSERT_EQ(entries.Open_ReportDevice(), 1);
    // The kernel tells of the first open and the last close only, whatever the number of handles.
    ASSERT_TRUE(eventually([&] { return mouse->reportDevice().openCount() == 1; }));

    Bytes report(hiddriver::kWiredReportSize, 0);
    // Byte 0 is the report ID; the data starts at byte 1.
    report[0] = hiddriver::kWiredStatusReportId;
    report[1] = 0x91;
    report[2] = 0x40;
    report[3] = 0x01;
    // 0x50 is 80, the value expected on the battery display in the second half of this test.
    report[4] = 0x50;
    // A nonzero byte far into the report makes a shortened or zero-filled copy fail the
    // comparison.
    report[63] = 0xA5;
    ASSERT_TRUE(mouse->reportDevice().sendInput(report));
    ASSERT_TRUE(window.waitFor(1, std::chrono::seconds(10)));
    std::vector<Bytes> reports;
    // The messages are returned, while the report bytes that came with them are collected in the
    // separate list.
    const auto messages = window.take(&reports);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message, uint32_t(WM_DRIVER_REPORT));
    EXPECT_EQ(reports, std::vector<Bytes>{report});

    // Through the program's handler: the battery shows 80.
    velkaro::testing::StoreFixture fx;
    LinkState links;
    RecordingUiSink ui;
    StatusDecoder decoder(fx.store, links, ui);
    ManualClock clock;
    ManualTimerService timers(clock, [](int) {});
    DriverLink link(links, decoder, timers, ui, window.target());
    // The link takes over the fixture's table, with monitor and report device already open,
    // instead of loading the library itself. The monitor still posts to the same window.
    link.useEntries(entries);
    ASSERT_TRUE(mouse->reportDevice().sendInput(report));
    ASSERT_TRUE(window.waitFor(1, std::chrono::seconds(10)));
    // Hands the queued message to the link, which leads through the decoder to the recorded UI
    // effects. The effects are therefore complete once this returns.
    window.pump(link);
    const auto effects = ui.effects();
    EXPECT_NE(std::find(effects.begin(), effects.end(), UiEffect::progress(kPowerProgress, 80)),
              effects.end());
    link.teardown();
    // The link has done the closing, so the empty table keeps TearDown from doing it again.
    entries = {};
}

TEST_F(WiredDriverTest, ClosingWhileAnotherThreadWritesIsSafe) {
    auto mouse = plugWiredMouse();
    ASSERT_TRUE(mouse);
    ASSERT_EQ(entries.Open_DevMonitor(&window.target(), WM_DRIVER_REPORT, WM_DRIVER_STATE), 1);
    ASSERT_EQ(entries.Open_ReportDevice(), 1);
    // Both flags are shared with the writer thread by reference, so they are atomic and declared
    // before the future that runs it.
    std::atomic<bool> go{true};
    std::atomic<int> written{0};
    auto writer = std::async(std::launch::async, [&] {
        Bytes frame(hiddriver::kWiredReportSize, 0);
        frame[0] = hiddriver::kWiredFrameReportId;
        while (go)
            if (entries.WriteUSB(frame.data(), int32_t(frame.size())) == int32_t(frame.size())) ++written;
    });
    // Thirty rounds of close and reopen give the writer many chances to be inside WriteUSB when
    // the device goes away.
    for (int i = 0; i < 30; ++i) {
        entries.Close_ReportDevice();
        entries.Open_ReportDevice();
    }
    // The mouse goes while the writer still writes; its writes then fail.
    mouse.reset();
    ASSERT_TRUE(window.waitFor(1, std::chrono::seconds(10)));
    entries.Close_ReportDevice();
    go = false;
    ASSERT_EQ(writer.wait_for(std::chrono::seconds(30)), std::future_status::ready); // watchdog
    // Without at least one complete write the closes would never have met a working writer, and
    // the test would prove nothing.
    EXPECT_GT(written.load(), 0);
    Bytes frame(hiddriver::kWiredReportSize, 0x04);
    // With the report device closed and the mouse gone, a write returns -1 instead of a byte
    // count.
    EXPECT_EQ(entries.WriteUSB(frame.data(), 64), -1);
    // Reopening the report device thirty times posts no state message; the removal is the only
    // one.
    EXPECT_EQ(states(window.take()), (std::vector<State>{{WM_DRIVER_STATE, 0}}));
}

TEST_F(WiredDriverTest, ClosingTheReportDeviceReleasesTheNode) {
    auto mouse = plugWiredMouse();
    ASSERT_TRUE(mouse);
    ASSERT_EQ(entries.Open_DevMonitor(&window.target(), WM_DRIVER_REPORT, WM_DRIVER_STATE), 1);
    ASSERT_EQ(entries.Open_ReportDevice(), 1);
    ASSERT_EQ(entries.Open_FeatureDevice(), 1);
    // The uhid side learns of an open with a delay, so the count is polled and not read once.
    ASSERT_TRUE(eventually([&] { return mouse->reportDevice().openCount() == 1; }));
    ASSERT_TRUE(eventually([&] { return mouse->featureDevice().openCount() == 1; }));
    // The library has no use for the pointer interface and must leave it unopened.
    EXPECT_EQ(mouse->pointer().openCount(), 0);

    Bytes feature(hiddriver::kWiredReportSize, 0);
    feature[0] = hiddriver::kWiredFeatureReportId;
    feature[1] = 0x33;
    // The returned count covers the whole buffer, report ID included.
    EXPECT_EQ(entries.SetFeature(feature.data(), int32_t(feature.size())), int32_t(feature.size()));
    ASSERT_TRUE(mouse->featureDevice().waitForReports(1, std::chrono::seconds(10)));
    EXPECT_EQ(mouse->featureDevice().reports()[0], (UhidReport{UhidReport::Kind::Feature, feature}));

    // TearDown makes these three calls once more, so closing something already closed has to do
    // nothing.
    entries.Close_FeatureDevice();
    entries.Close_DevMonitor();
    entries.Close_ReportDevice();
    // Zero means that the last handle on the node is gone, not just that the library stopped using
    // it.
    EXPECT_TRUE(eventually([&] { return mouse->reportDevice().openCount() == 0; }));
    EXPECT_TRUE(eventually([&] { return mouse->featureDevice().openCount() == 0; }));
}

} // namespace
} // namespace velkaro::vm
