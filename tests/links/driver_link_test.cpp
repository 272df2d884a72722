// SPDX-License-Identifier: GPL-3.0-or-later
// The wired link against a double of the driver library: the start sequence, the state handler
// with its arrival timer, teardown, the 1555 reports, and a library that is missing or partial.

#include "fake_driver.h"

#include "links/driver_link.h"
#include "platform/window_messages.h"
#include "protocol/command_sender.h"
#include "protocol/protocol_fixtures.h"
#include "protocol/status_decoder.h"
#include "protocol/store_fixture.h"
#include "support/manual_clock.h"
#include "support/manual_timer_service.h"
#include "support/recording_ui_sink.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <future>

namespace velkaro {
namespace {

using testing::FakeDriver;
using E = UiEffect;

// Runs DriverLink with recorded library calls and hand-moved time. The fixture joins the link to a
// real status decoder, a manual timer service and a recording UI sink; tests feed it state values
// or report buffers and advance the clock. An arrival arms a timer, and when that expires the link
// opens the devices, goes online and takes over from the receiver; a removal or teardown cancels
// the wait. LinkState holds the outcome in wiredState: 0 before any mouse was seen, 1 online, 2
// removed. The last tests use real shared libraries instead of the double.
const std::vector<std::string> kStartCalls = {"Set_VIDPID", "Open_DevMonitor", "Open_FeatureDevice",
                                              "Open_ReportDevice"};

// Member order carries the wiring: the decoder takes the store, links and UI declared before it,
// and the link takes nearly everything, so it comes last and is destroyed first.
class DriverLinkTest : public ::testing::Test {
  protected:
    // The double is one instance for the whole process, so calls and settings from the previous
    // test would otherwise show up in this one.
    DriverLinkTest() { FakeDriver::instance().reset(); }

    FakeDriver& driver = FakeDriver::instance();
    testing::StoreFixture fx;
    LinkState links;
    RecordingUiSink ui;
    StatusDecoder decoder{fx.store, links, ui};
    ManualClock clock;
    // The callback names link, which is constructed after the timers. That works because it runs
    // when a timer expires, and it is the link that arms them.
    ManualTimerService timers{clock, [this](int id) { link.onTimer(id); }};
    int ringResets = 0;
    int windowContext = 0;
    // Posting does nothing here. The context is the address of a member, which gives the tests a
    // distinct pointer to recognise on the library's side.
    VelkaroPostTarget window{[](void*, uint32_t, uintptr_t, intptr_t) {}, &windowContext};
    DriverLink link{links, decoder, timers, ui, window, {[this] { ++ringResets; }}};

    // The argument is what Open_ReportDevice will return: 1 means the mouse is on the cable, 0
    // that it isn't. It has to be set before start(), which makes that call. Handing over the
    // entries first keeps start() from looking for a library on disk.
    void startWithFake(int32_t reportOpens = 1) {
        driver.reportOpenResult = reportOpens;
        link.useEntries(FakeDriver::entries());
        link.start();
    }
    void advance(int ms) { timers.advance(Milliseconds(ms)); }
    // Flattens the batches from the given index on, in order. Batch limits are lost, so a test
    // that cares about them compares ui.batches().size() as well. With no new batch the result is
    // empty.
    std::vector<UiEffect> effectsSince(size_t batch) const {
        std::vector<UiEffect> out;
        const auto b = ui.batches();
        for (size_t i = batch; i < b.size(); ++i)
            out.insert(out.end(), b[i].begin(), b[i].end());
        return out;
    }
};

TEST_F(DriverLinkTest, MouseOnTheCableAtStart) {
    startWithFake(1);
    EXPECT_EQ(driver.callList(), kStartCalls);
    EXPECT_EQ(driver.vendorId, 0x1D57);
    EXPECT_EQ(driver.productId, 0xFA01);
    EXPECT_EQ(driver.dataMessage, int32_t(WM_DRIVER_REPORT));
    EXPECT_EQ(driver.stateMessage, int32_t(WM_DRIVER_STATE));
    // The library posts through the window's record, kept alive by the link.
    ASSERT_NE(driver.targetAddress, nullptr);
    // Compared by content, since the library is given the address of a record and not the window
    // object of the fixture.
    EXPECT_EQ(driver.target.context, &windowContext);
    EXPECT_EQ(driver.target.post, window.post);

    EXPECT_EQ(links.wiredState.load(), 1);
    EXPECT_TRUE(links.anyLinkOnline());
    // The charging text and its animation are started at once, because a mouse on the cable is
    // charging. No WM_LINK_STATE_CHANGED is sent at start, in contrast to a later arrival.
    EXPECT_EQ(ui.effects(), (std::vector<UiEffect>{E::setTextKey(kPowerLabel, kChargingTextKey),
                                                   E::startTimer(TIMER_CHARGE_ANIMATION, 30, true),
                                                   E::show(kWiredIndicator)}));
}

TEST_F(DriverLinkTest, ReportDeviceThatDoesNotOpenLeavesTheLinkOffUntilTheMouseArrives) {
    startWithFake(0);
    EXPECT_EQ(driver.callList(), kStartCalls);
    // The state is 0, not 2: the mouse hasn't been removed, it was never there. All four start
    // calls were still made, so the device monitor is open and can report an arrival.
    EXPECT_EQ(links.wiredState.load(), 0);
    EXPECT_FALSE(links.anyLinkOnline());
    EXPECT_EQ(ui.effects(), (std::vector<UiEffect>{E::hide(kWiredIndicator)}));

    link.onDriverState(1);
    advance(kWiredArrivalDelayMs);
    // The double still returns 0 from Open_ReportDevice at this point. An arrival goes online on
    // the word of the state event; the result of the open counts just at start.
    EXPECT_EQ(links.wiredState.load(), 1);
}

TEST_F(DriverLinkTest, PluggingTheCableWhileTheReceiverIsOnlineSwitchesToTheCableAfterASecond) {
    startWithFake(0);
    links.online2G4 = 1;
    CommandSender sender(links, clock);
    // The sender reaches the cable through this write function. It is installed before the mouse
    // arrives and comes into use when wiredState becomes 1.
    sender.setWiredWrite(link.wiredWrite());
    driver.clearCalls();
    const size_t before = ui.batches().size();

    link.onDriverState(1);
    // The wait runs on a timer: nothing happens yet, and the window is not held up.
    EXPECT_TRUE(link.arrivalPending());
    EXPECT_EQ(timers.dueIn(TIMER_WIRED_ARRIVAL), Milliseconds(1000));
    EXPECT_TRUE(driver.callList().empty());
    EXPECT_EQ(ui.batches().size(), before);
    // Checks both sides of the limit: at 999 ms the receiver still has the link, and 1 ms later
    // the cable has it.
    advance(999);
    EXPECT_EQ(links.online2G4.load(), 1);
    EXPECT_EQ(links.wiredState.load(), 0);

    advance(1);
    EXPECT_FALSE(link.arrivalPending());
    // Set_VIDPID and Open_DevMonitor aren't repeated; they were done at start and remain in force.
    EXPECT_EQ(driver.callList(), (std::vector<std::string>{"Open_FeatureDevice", "Open_ReportDevice"}));
    EXPECT_EQ(links.wiredState.load(), 1);
    EXPECT_EQ(links.online2G4.load(), 0);
    EXPECT_EQ(ringResets, 1);
    // Two changes are merged here. The receiver going offline brings its own hide, panel rules and
    // message, placed between the wired indicator and the charge animation, which is why the rules
    // and the message appear twice.
    EXPECT_EQ(effectsSince(before),
              (std::vector<UiEffect>{
                  E::show(kWiredIndicator), E::linkPanelRules(), E::setTextKey(kPowerLabel, kChargingTextKey),
                  E::hide("ms_2_wireless"), E::linkPanelRules(), E::message(WM_LINK_STATE_CHANGED),
                  E::startTimer(TIMER_CHARGE_ANIMATION, 30, true), E::message(WM_LINK_STATE_CHANGED)}));
    // One batch: the display changes of the arrival land together and in this order.
    EXPECT_EQ(ui.batches().size(), before + 1);

    // Commands now go to WriteUSB: the polling-rate command as its 64-byte frame.
    CommandBuffer command;
    const auto bytes = testing::hex("06 09 01 04 FB 00 00 00 00");
    std::copy(bytes.begin(), bytes.end(), command.bytes.begin());
    command.length = bytes.size();
    sender.sendCommand(command);
    // The nine command bytes sit after 04 0E 00. The second byte equals the 14 bytes of the frame
    // before padding, 3 + 9 + 2. The closing 01 21 is the sum of the twelve bytes before it,
    // 0x121, high byte first.
    std::vector<uint8_t> frame = testing::hex("04 0E 00 06 09 01 04 FB 00 00 00 00 01 21");
    // Padding with zeros up to the fixed write length comes after the sum and doesn't change it.
    frame.resize(kWiredWriteLength, 0);
    EXPECT_EQ(driver.writeList(), std::vector<std::vector<uint8_t>>{frame});
}

TEST_F(DriverLinkTest, ArrivalTakesTheFourKReceiverOfflineAndLeavesTheOtherLinks) {
    startWithFake(0);
    links.online4K = 1;
    links.online4KAlt = 1;
    // Bluetooth and the alternative 4K layout aren't taken offline by the cable; the 2.4G and
    // first 4K links are.
    links.bleOnline = 1;
    const size_t before = ui.batches().size();
    link.onDriverState(1);
    advance(kWiredArrivalDelayMs);
    EXPECT_EQ(links.online4K.load(), 0);
    EXPECT_EQ(links.online4KAlt.load(), 1);
    EXPECT_EQ(links.bleOnline.load(), 1);
    // The 4K indicator stands for both layouts, so it stays while the other one is online.
    const auto effects = effectsSince(before);
    EXPECT_EQ(std::count(effects.begin(), effects.end(), E::hide("ms_2_wireless_4k")), 0);
    // One message for the 4K receiver going offline and one for the wired link coming up.
    EXPECT_EQ(std::count(effects.begin(), effects.end(), E::message(WM_LINK_STATE_CHANGED)), 2);
}

TEST_F(DriverLinkTest, SecondArrivalIsIgnoredDuringTheWaitAndOnceOnline) {
    startWithFake(0);
    driver.clearCalls();
    link.onDriverState(1);
    advance(600);
    link.onDriverState(1);
    // No second wait: the first one still ends a second after the first arrival.
    EXPECT_EQ(timers.dueIn(TIMER_WIRED_ARRIVAL), Milliseconds(400));
    advance(400);
    EXPECT_EQ(links.wiredState.load(), 1);
    // With the link online an arrival arms nothing, so the devices aren't opened twice and the
    // ring isn't reset again.
    link.onDriverState(1);
    EXPECT_FALSE(timers.isArmed(TIMER_WIRED_ARRIVAL));
    advance(5000);
    EXPECT_EQ(driver.callList(), (std::vector<std::string>{"Open_FeatureDevice", "Open_ReportDevice"}));
    EXPECT_EQ(ringResets, 1);
}

TEST_F(DriverLinkTest, RemovalWhileNeverSeenIsHandled) {
    startWithFake(0);
    driver.clearCalls();
    const size_t before = ui.batches().size();
    link.onDriverState(0);
    // Removal is handled from state 0 too: a start that found no mouse may still have opened the
    // feature device, so both devices are closed.
    EXPECT_EQ(links.wiredState.load(), 2);
    // Close_DevMonitor isn't among the calls; that belongs to teardown, and the next arrival has
    // to be noticed.
    EXPECT_EQ(driver.callList(), (std::vector<std::string>{"Close_FeatureDevice", "Close_ReportDevice"}));
    // Undoes what going online set up: the indicator, the charging text and the animation timer.
    // The message comes last, after the display is settled.
    EXPECT_EQ(
        effectsSince(before),
        (std::vector<UiEffect>{E::hide(kWiredIndicator), E::linkPanelRules(), E::setText(kPowerLabel, ""),
                               E::stopTimer(TIMER_CHARGE_ANIMATION), E::message(WM_LINK_STATE_CHANGED)}));

    // Removed already: a second removal changes nothing.
    driver.clearCalls();
    const size_t after = ui.batches().size();
    // State 2 marks the work as done, so a repeated removal closes nothing and draws nothing.
    link.onDriverState(0);
    EXPECT_TRUE(driver.callList().empty());
    EXPECT_EQ(ui.batches().size(), after);
}

TEST_F(DriverLinkTest, RemovalTakesTheLinkDownAndTheNextArrivalBringsItBack) {
    startWithFake(1);
    CommandSender sender(links, clock);
    sender.setWiredWrite(link.wiredWrite());
    link.onDriverState(0);
    EXPECT_EQ(links.wiredState.load(), 2);
    EXPECT_FALSE(links.anyLinkOnline());
    // With the cable gone and no receiver online there is no link to carry a command, and the
    // choice says so instead of falling back to the wired one.
    EXPECT_EQ(linkForCommand(links, CommandBuffer{}), std::nullopt);

    link.onDriverState(1);
    advance(kWiredArrivalDelayMs);
    EXPECT_EQ(links.wiredState.load(), 1);
    EXPECT_EQ(linkForCommand(links, CommandBuffer{}), LinkKind::Wired);
}

TEST_F(DriverLinkTest, RemovalDuringTheWaitCancelsTheArrival) {
    startWithFake(0);
    links.online2G4 = 1;
    driver.clearCalls();
    link.onDriverState(1);
    advance(500);
    // Two things happen: the pending timer is stopped, and since the state is still 0 the removal
    // itself is carried out, which closes both devices and sets the state to 2.
    link.onDriverState(0);
    EXPECT_FALSE(link.arrivalPending());
    EXPECT_FALSE(timers.isArmed(TIMER_WIRED_ARRIVAL));
    advance(5000);
    // The mouse never came up: nothing was opened, the receiver kept the link.
    EXPECT_EQ(driver.callList(), (std::vector<std::string>{"Close_FeatureDevice", "Close_ReportDevice"}));
    EXPECT_EQ(links.wiredState.load(), 2);
    EXPECT_EQ(links.online2G4.load(), 1);
    EXPECT_EQ(ringResets, 0);

    // A removed link that is plugged in and pulled out again during the wait stays as it was.
    driver.clearCalls();
    const size_t before = ui.batches().size();
    // This time the wait starts from state 2. Cancelling it is enough, as the devices were closed
    // by the removal before.
    link.onDriverState(1);
    advance(300);
    link.onDriverState(0);
    advance(5000);
    EXPECT_TRUE(driver.callList().empty());
    EXPECT_EQ(ui.batches().size(), before);
    EXPECT_EQ(links.wiredState.load(), 2);
}

TEST_F(DriverLinkTest, EventWordsOtherThanArrivalAndRemovalDoNothing) {
    // State values become event words: 1 gives ...01, 0 gives ...02 and anything else ...00, which
    // no handler acts on.
    EXPECT_EQ(driverStateEventWord(1), 0x7F000001u);
    EXPECT_EQ(driverStateEventWord(0), 0x7F000002u);
    EXPECT_EQ(driverStateEventWord(2), 0x7F000000u);
    EXPECT_EQ(driverStateEventWord(uintptr_t(-1)), 0x7F000000u);

    startWithFake(0);
    driver.clearCalls();
    const size_t before = ui.batches().size();
    // Each word misses arrival or removal in one place: an unknown low part, a different or absent
    // top byte, or a stray bit in the middle. The whole word has to match.
    for (uint32_t word : {0x7F000000u, 0x7F000003u, 0x7E000001u, 0x00000002u, 0x7F010001u})
        link.onStateEvent(word);
    link.onDriverState(7);
    advance(5000);
    EXPECT_TRUE(driver.callList().empty());
    EXPECT_EQ(ui.batches().size(), before);
    EXPECT_EQ(links.wiredState.load(), 0);
}

TEST_F(DriverLinkTest, DriverReportShowsTheBatteryAndIsFreed) {
    startWithFake(1);
    const size_t before = ui.batches().size();
    // As the library hands it over: malloc()ed, 64 bytes; the link frees it (the sanitizer build
    // would report a leak or a second free).
    auto* buffer = static_cast<uint8_t*>(std::calloc(1, kDriverReportLength));
    // The last byte, 0x50, is 80 in decimal and becomes both the bar position and the text "80%".
    const auto report = testing::hex("03 91 40 01 50");
    std::memcpy(buffer, report.data(), report.size());
    link.onDriverReport(reinterpret_cast<uintptr_t>(buffer));

    const auto effects = effectsSince(before);
    // The search starts from the progress effect so that order is checked too: the animation timer
    // has to stop before the bar is set, or its next tick could draw over the value. The text
    // follows the bar.
    const auto bar = std::find(effects.begin(), effects.end(), E::progress(kPowerProgress, 80));
    ASSERT_NE(bar, effects.end());
    EXPECT_NE(std::find(bar, effects.end(), E::setText(kPowerLabel, "80%")), effects.end());
    EXPECT_NE(std::find(effects.begin(), bar, E::stopTimer(TIMER_CHARGE_ANIMATION)), bar);

    link.onDriverReport(0); // nothing to decode or free
}

TEST_F(DriverLinkTest, TeardownClosesInOrderAndUnloads) {
    startWithFake(1);
    link.onDriverState(0);
    // After the removal this arms the timer again, so teardown meets a closed link with an arrival
    // pending.
    link.onDriverState(1); // the wait is still running at teardown
    driver.clearCalls();
    link.teardown();
    // The three closes are made even though the removal already closed two of the devices;
    // teardown doesn't go by the wired state.
    EXPECT_EQ(driver.callList(),
              (std::vector<std::string>{"Close_FeatureDevice", "Close_DevMonitor", "Close_ReportDevice"}));
    // A timer left running would fire into a link whose library is unloaded.
    EXPECT_FALSE(timers.isArmed(TIMER_WIRED_ARRIVAL));
    EXPECT_FALSE(link.available());

    driver.clearCalls();
    const uint8_t frame[64] = {0x04};
    // Without a library the write returns -1, which callers must expect after teardown. A late
    // arrival and a second teardown likewise make no driver call.
    EXPECT_EQ(link.writeUsb(frame, sizeof frame), -1);
    link.onDriverState(1);
    advance(5000);
    link.teardown();
    EXPECT_TRUE(driver.callList().empty());
}

TEST_F(DriverLinkTest, TeardownWaitsForAWriteInProgressAndNoWriteFollows) {
    startWithFake(1);
    // Makes each write last long enough that teardown is likely to begin in the middle of one.
    driver.writeDelayUs = 200;
    std::atomic<bool> go{true};
    std::atomic<int> written{0};
    // The writer ends when writeUsb() returns a negative value or when go is cleared. It uses go
    // and written by reference; both are declared before the future, so they outlive it.
    auto worker = std::async(std::launch::async, [&] {
        const uint8_t frame[64] = {0x04, 0x0E};
        while (go) {
            if (link.writeUsb(frame, sizeof frame) < 0) return;
            ++written;
        }
    });
    // Teardown begins after five finished writes, so that it runs against a busy writer and not
    // before the thread has started.
    while (written < 5)
        std::this_thread::yield();
    link.teardown();
    // Watchdog: once the library is gone the writer's next call fails and it ends.
    const bool ended = worker.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // Cleared before the assertion on purpose. The future from std::async waits for its thread
    // when destroyed, so a failed ASSERT with the loop still running would hang the test.
    go = false;
    ASSERT_TRUE(ended);
    // The double counts writes that overlap a close. Zero means teardown waited for the running
    // write and let none in afterwards.
    EXPECT_EQ(driver.writesWhileClosing.load(), 0);
}

TEST_F(DriverLinkTest, MissingLibraryLeavesTheWiredLinkOff) {
    // Loaded from beside the test program, where there is no such library.
    link.start();
    // start() found no entries and tried to load the library itself. Failing that, it still hides
    // the indicator, so the display agrees with the state.
    EXPECT_FALSE(link.available());
    EXPECT_EQ(links.wiredState.load(), 0);
    EXPECT_EQ(ui.effects(), (std::vector<UiEffect>{E::hide(kWiredIndicator)}));

    link.onDriverState(1);
    advance(5000);
    link.onDriverState(0);
    // The state stays 0 even after the removal event: without a library neither event is acted on,
    // unlike a removal with a library present, which gives 2.
    EXPECT_EQ(links.wiredState.load(), 0);
    const uint8_t frame[64] = {0x04};
    EXPECT_EQ(link.writeUsb(frame, sizeof frame), -1);
    link.teardown();
    EXPECT_TRUE(driver.callList().empty());
}

TEST_F(DriverLinkTest, LibraryThatCannotBeLoadedSaysWhy) {
    // The macro is joined to the folder as adjacent string literals, so it has to remain a
    // literal.
    EXPECT_FALSE(link.loadLibrary("/nonexistent/" VELKARO_HIDDRIVER_LIBRARY));
    EXPECT_FALSE(link.loadError().empty());
    EXPECT_FALSE(link.available());
    EXPECT_EQ(driverLibraryPath(), executableFolder() + VELKARO_HIDDRIVER_LIBRARY);
}

TEST_F(DriverLinkTest, EntriesMissingFromTheTableAreSkipped) {
    // Entries not assigned here stay null. The link has to test each one before calling it.
    DriverEntryTable partial;
    partial.Open_DevMonitor = &FakeDriver::openDevMonitor;
    partial.Close_ReportDevice = &FakeDriver::closeReportDevice;
    link.useEntries(partial);
    link.start();
    // Without Open_ReportDevice the report device counts as not open.
    EXPECT_EQ(driver.callList(), (std::vector<std::string>{"Open_DevMonitor"}));
    EXPECT_EQ(links.wiredState.load(), 0);

    link.onDriverState(1);
    advance(kWiredArrivalDelayMs);
    // Both open entries are missing, yet the arrival still brings the link up, in line with its
    // ignoring the result of the open.
    EXPECT_EQ(links.wiredState.load(), 1);
    const uint8_t frame[64] = {0x04};
    // wiredState is 1 but WriteUSB is missing, so being online doesn't promise that a write
    // succeeds.
    EXPECT_EQ(link.writeUsb(frame, sizeof frame), -1);
    link.onDriverState(0);
    link.teardown();
    // Close_ReportDevice appears twice, once from the removal and once from teardown. The other
    // closes have no entry and are passed over without stopping the sequence.
    EXPECT_EQ(driver.callList(),
              (std::vector<std::string>{"Open_DevMonitor", "Close_ReportDevice", "Close_ReportDevice"}));
}

TEST_F(DriverLinkTest, LibraryWithSomeExportsIsUsedForThoseItHas) {
    ASSERT_TRUE(link.loadLibrary(test_paths::partialDriver())) << link.loadError();
    // Loading the same path again yields the copy already in the process, so calls() reads the
    // record the link writes to. This second hold also keeps the library mapped after teardown,
    // when calls() is used once more.
    RunTimeLibrary same;
    ASSERT_TRUE(same.load(test_paths::partialDriver()));
    auto calls = same.entry<const char* (*)()>("partial_driver_calls");
    ASSERT_NE(calls, nullptr);

    link.start();
    // Set_VIDPID and Open_ReportDevice are exported, the monitor and feature opens aren't. The
    // report device opened, which is enough for state 1.
    EXPECT_STREQ(calls(), "Set_VIDPID(1D57,FA01) Open_ReportDevice");
    EXPECT_EQ(links.wiredState.load(), 1);
    const uint8_t frame[64] = {0x04};
    EXPECT_EQ(link.writeUsb(frame, sizeof frame), -1);
    link.teardown();
    EXPECT_STREQ(calls(), "Set_VIDPID(1D57,FA01) Open_ReportDevice Close_ReportDevice");
}

// Missing entries are skipped silently elsewhere, so a lost export would show up as a dead
// function and not as a load error. Checking the built library by name catches that here.
TEST(DriverLibraryExports, TheBuiltLibraryHasAllEleven) {
    RunTimeLibrary library;
    ASSERT_TRUE(library.load(test_paths::driverLibrary())) << library.error();
    const DriverEntryTable t = resolveDriverEntries(library);
    EXPECT_NE(t.Set_VIDPID, nullptr);
    EXPECT_NE(t.Open_DevMonitor, nullptr);
    EXPECT_NE(t.Open_FeatureDevice, nullptr);
    EXPECT_NE(t.Open_ReportDevice, nullptr);
    EXPECT_NE(t.WriteUSB, nullptr);
    EXPECT_NE(t.Close_FeatureDevice, nullptr);
    EXPECT_NE(t.Close_ReportDevice, nullptr);
    EXPECT_NE(t.Close_DevMonitor, nullptr);
    EXPECT_NE(t.SetFeature, nullptr);
    EXPECT_NE(t.GetFeature, nullptr);
    EXPECT_NE(t.ReadUSB, nullptr);
    // Nothing else leaves the library.
    EXPECT_EQ(library.symbol("_ZN7velkaro9hiddriver9HidDriver8writeUsbEPKhi"), nullptr);
}

} // namespace
} // namespace velkaro
