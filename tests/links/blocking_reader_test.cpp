// SPDX-License-Identifier: GPL-3.0-or-later
// The reader threads block in their read until a report comes, on the simulated receivers and a
// manual clock: a report is handled when it arrives, the mouse's own periodic reports come when the
// clock passes their time, and stopping, a re-open and a removal end a reader blocked in its read.
// The clock never moves by itself, so a reader that missed its wake-up would block for good: each
// such step runs under a watchdog.
#include "common/eventually.h"
#include "common/watchdog.h"
#include "link_test_support.h"
#include "links/device_family.h"
#include "sim/simulated_hid.h"
#include "support/manual_clock.h"
#include "support/recording_ui_sink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace velkaro {
namespace {

using namespace std::chrono_literals;
using test::RecordingDecoder;
using testing::Watchdog;

using testing::eventually;

struct BlockingReader : ::testing::Test {
    ManualClock clock;
    SimulatedHid hid{clock};
    LinkState links;
    RecordingUiSink ui;
    RecordingDecoder decoder;
    int receiver = hid.plug(FamilyId::Wireless4K);
    DeviceFamily family{FamilyId::Wireless4K, hid, links, ui, decoder};

    std::string statusName() const { return hid.statusInterfaceName(receiver); }
    size_t decoded() const { return decoder.words().size(); }

    // The family opened, its first periodic report decoded, and its reader back in a read that
    // waits: a second read has begun and finds nothing.
    void openAndSettle() {
        family.openFamily();
        ASSERT_EQ(family.readerCount(), 1);
        ASSERT_TRUE(eventually([&] { return decoded() == 1 && hid.readCount(statusName()) == 2; }));
        ASSERT_EQ(links.online4K.load(), 1);
    }
};

TEST_F(BlockingReader, HandlesAReportWhenItArrivesAndDoesNotPollMeanwhile) {
    openAndSettle();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(hid.readCount(statusName()), 2) << "an idle reader stays in its one read";
    EXPECT_EQ(decoded(), 1u);

    hid.queueStatusReport(receiver, {0x03, 0x91, 0x10, 0x03, 0x00});
    ASSERT_TRUE(eventually([&] { return decoded() == 2; }));
    EXPECT_EQ(decoder.words()[1], (RecordingDecoder::Words{LinkKind::Wireless4K, 0x1091, 0x0003}));
    // Reports queued back to back are each read, in order.
    hid.pressDpiButton();
    hid.setLightingModeOnDevice(4);
    ASSERT_TRUE(eventually([&] { return decoded() == 4; }));
    EXPECT_EQ(decoder.words()[2].code, 0x1091);
    EXPECT_EQ(decoder.words()[3], (RecordingDecoder::Words{LinkKind::Wireless4K, 0x7091, 0x0004}));
    Watchdog watchdog("stopping the reader");
    family.stopReaders();
}

TEST_F(BlockingReader, ThePeriodicBatteryReportComesWhenTheClockReachesIt) {
    openAndSettle();
    clock.advance(999ms);
    // The move wakes the read, which finds nothing due yet and waits again.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(decoded(), 1u);
    clock.advance(1ms);
    ASSERT_TRUE(eventually([&] { return decoded() == 2; }));
    EXPECT_EQ(decoder.words()[1].code, 0x4091);
    // Switched off and on again, the next one comes at its time without another read.
    hid.setPeriodicReports(false);
    clock.advance(5s);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(decoded(), 2u);
    hid.setPeriodicReports(true);
    ASSERT_TRUE(eventually([&] { return decoded() == 3; }));
    Watchdog watchdog("stopping the reader");
    family.stopReaders();
}

TEST_F(BlockingReader, StoppingEndsAReaderBlockedInItsRead) {
    openAndSettle();
    {
        Watchdog watchdog("stopping a blocked reader");
        family.stopReaders();
    }
    EXPECT_EQ(family.readerCount(), 0);
    EXPECT_EQ(family.runningReaders(), 0);
    // A report queued now is no longer read.
    hid.queueStatusReport(receiver, {0x03, 0x91, 0x10, 0x02, 0x00});
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(decoded(), 1u);
}

TEST_F(BlockingReader, ReopeningEndsTheBlockedReaderAndItsSuccessorReads) {
    openAndSettle();
    {
        Watchdog watchdog("re-opening over a blocked reader");
        family.openFamily();
        family.openFamily();
    }
    EXPECT_EQ(family.readerCount(), 1);
    EXPECT_TRUE(eventually([&] { return family.runningReaders() == 1; }));
    // Recognition starts over on the new handle with the next report.
    hid.queueStatusReport(receiver, {0x03, 0x91, 0x40, 0x01, 0x44});
    ASSERT_TRUE(eventually([&] { return decoded() == 2; }));
    EXPECT_EQ(family.slotState(0), 1);
    Watchdog watchdog("stopping the reader");
    family.stopReaders();
}

TEST_F(BlockingReader, ARemovalEndsTheReaderOfTheRemovedInterface) {
    openAndSettle();
    // The receiver is still there, so only the removal can wake the read.
    family.removeInterface(statusName());
    ASSERT_TRUE(eventually([&] { return family.runningReaders() == 0; })) << "the reader kept waiting";
    EXPECT_EQ(family.readerCount(), 1) << "joined by the next stop or open";
    hid.queueStatusReport(receiver, {0x03, 0x91, 0x10, 0x02, 0x00});
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(decoded(), 1u);
    Watchdog watchdog("joining the ended reader");
    family.stopReaders();
    EXPECT_EQ(family.readerCount(), 0);
}

TEST_F(BlockingReader, AnUnpluggedReceiverFailsTheReadAndItsRemovalEndsTheReader) {
    openAndSettle();
    const auto names = hid.interfaceNames(receiver);
    hid.unplug(receiver);
    // Failed reads are retried at a slow pace until the removal is reported.
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(family.runningReaders(), 1);
    for (const std::string& name : names)
        family.removeInterface(name);
    ASSERT_TRUE(eventually([&] { return family.runningReaders() == 0; }));
    EXPECT_EQ(links.online4K.load(), 0);
    Watchdog watchdog("joining the ended reader");
    family.stopReaders();
}

TEST_F(BlockingReader, TheSimulationGoingWakesAWaitingHandle) {
    HidHandle status = hid.openPath(statusName());
    ASSERT_TRUE(status);
    uint8_t buffer[16] = {};
    ASSERT_GT(status->readTimeout(buffer, sizeof buffer, 0), 0) << "the first periodic report";
    std::thread reader([&] { EXPECT_EQ(status->readTimeout(buffer, sizeof buffer, -1), -1); });
    ASSERT_TRUE(eventually([&] { return hid.readCount(statusName()) == 2; }));
    {
        Watchdog watchdog("a read waiting while the receiver is unplugged");
        hid.unplug(receiver);
        reader.join();
    }
    // An interrupt made before the read holds until that read.
    int other = hid.plug(FamilyId::Wireless4K);
    HidHandle next = hid.openPath(hid.statusInterfaceName(other));
    ASSERT_TRUE(next);
    ASSERT_GT(next->readTimeout(buffer, sizeof buffer, 0), 0);
    next->interruptRead();
    Watchdog watchdog("an interrupted read");
    EXPECT_EQ(next->readTimeout(buffer, sizeof buffer, -1), 0);
}

} // namespace
} // namespace velkaro
