// SPDX-License-Identifier: GPL-3.0-or-later
// The families and the sender against the simulated receivers and mouse.
#include "link_test_support.h"
#include "links/device_family.h"
#include "protocol/command_sender.h"
#include "sim/simulated_hid.h"
#include "support/manual_clock.h"
#include "support/recording_ui_sink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace velkaro {
namespace {

using test::Bytes;
using test::RecordingDecoder;
using namespace std::chrono_literals;

CommandBuffer command(const Bytes& bytes) {
    CommandBuffer c;
    std::copy(bytes.begin(), bytes.end(), c.bytes.begin());
    c.length = bytes.size();
    return c;
}

// Lighting: mode 3, speed 2 (sent as 7), sleep timer 0x25, brightness 8, colour 10 20 30, light-off 4,
// debounce 6.
CommandBuffer lightingCommand() {
    CommandBuffer c = command({0x05, 0x0F, 0x01, 0x30, 0x27, 0x58, 10, 20, 30, 4, 6, 0, 0, 0, 0});
    storeCommandSum(c.bytes.data(), 3, 11, 11);
    return c;
}

struct SimFixture : ::testing::Test {
    ManualClock clock;
    SimulatedHid hid{clock};
    LinkState links;
    RecordingUiSink ui;
    RecordingDecoder decoder;
    CommandSender sender{links, clock};
    // The mouse refuses nothing the program frames; a test that means it to says how much.
    size_t expectedFaults = 0;

    void TearDown() override {
        const auto faults = hid.faults();
        EXPECT_EQ(faults.size(), expectedFaults);
        for (size_t i = expectedFaults; i < faults.size(); ++i)
            ADD_FAILURE() << "the simulated mouse " << faults[i].describe();
    }

    std::unique_ptr<DeviceFamily> manualFamily(FamilyId id) {
        auto f = std::make_unique<DeviceFamily>(id, hid, links, ui, decoder, StatusReading::Polled);
        f->openFamily();
        return f;
    }
};

TEST_F(SimFixture, CommandSentOverTheRecognised4KReceiverReachesTheMouse) {
    int receiver = hid.plug(FamilyId::Wireless4K);
    auto family = manualFamily(FamilyId::Wireless4K);
    ASSERT_EQ(family->configCount(), 1);
    ASSERT_EQ(family->statusCount(), 1);

    // The receiver's first status report (a battery report) recognises it.
    ASSERT_TRUE(family->pollStatusSlot(0));
    ASSERT_EQ(links.online4K.load(), 1);
    EXPECT_EQ(family->activeDevice().path, hid.configInterfaceName(receiver));
    ASSERT_EQ(decoder.words().size(), 1u);
    EXPECT_EQ(decoder.words()[0].code, 0x4091);

    sender.sendCommand(lightingCommand());
    auto received = hid.receivedReports();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_TRUE(received[0].accepted);
    EXPECT_EQ(received[0].bytes.size(), 65u);
    auto s = hid.mouse().settings();
    EXPECT_EQ(s.lightingMode, 3);
    EXPECT_EQ(s.lightSpeed, 2);
    EXPECT_EQ(s.sleepTimer, 0x25);
    EXPECT_EQ(s.lightBrightness, 8);
    EXPECT_EQ(s.lightColor, (SimRgb{10, 20, 30}));
    EXPECT_EQ(s.lightOffTimer, 4);
    EXPECT_EQ(s.keyDebounce, 6);

    // A battery report about every second: the sender's 1.5 s of pauses made one due, then
    // nothing until the next second.
    EXPECT_TRUE(family->pollStatusSlot(0));
    EXPECT_FALSE(family->pollStatusSlot(0));
    clock.advance(1000ms);
    EXPECT_TRUE(family->pollStatusSlot(0));
}

TEST_F(SimFixture, AlternativeLayoutIsRecognisedOnlyByItsOwnFamily) {
    hid.plug(FamilyId::Wireless4KAlt);
    auto first = manualFamily(FamilyId::Wireless4K);
    auto alternative = manualFamily(FamilyId::Wireless4KAlt);
    EXPECT_EQ(first->statusCount(), 0);
    ASSERT_EQ(alternative->statusCount(), 1);
    alternative->pollStatusSlot(0);
    EXPECT_EQ(links.online4KAlt.load(), 1);
    EXPECT_EQ(links.online4K.load(), 0);
    sender.sendCommand(command({0x06, 0x09, 0x01, 0x01, 0xFE, 0, 0, 0, 0}));
    EXPECT_EQ(hid.mouse().settings().pollingCode, 0x01);
    EXPECT_EQ(decoder.bytes().size(), 1u);
}

// Lets the reader run during the sender's pauses, as the real reader thread would.
class PollingClock final : public Clock {
  public:
    explicit PollingClock(ManualClock& inner) : inner_(inner) {}
    Milliseconds now() const override { return inner_.now(); }
    void pause(Milliseconds d) override {
        inner_.pause(d);
        if (family) family->pollStatusSlot(0);
    }
    DeviceFamily* family = nullptr;

  private:
    ManualClock& inner_;
};

TEST_F(SimFixture, AcknowledgedFeatureReportIsSentOnce) {
    hid.plug(FamilyId::Wireless2G4);
    auto family = manualFamily(FamilyId::Wireless2G4);
    ASSERT_EQ(family->configCount(), 1);
    ASSERT_EQ(family->statusCount(), 1);
    EXPECT_EQ(family->configSlot(0).path, family->statusSlot(0).path) << "one node, two collections";
    family->pollStatusSlot(0);
    ASSERT_EQ(links.online2G4.load(), 1);

    decoder.acknowledges = true;
    decoder.ack = &links.ackReceived;
    PollingClock pacing(clock);
    pacing.family = family.get();
    CommandSender paced(links, pacing);
    paced.sendCommand(command({0x07, 0x08, 0x01, 0xFE, 0x00, 0xFF, 0x00, 0x00}));
    EXPECT_EQ(hid.receivedReports().size(), 1u);
    EXPECT_EQ(hid.mouse().settings().wakeup, 1);

    // A bad checksum is ignored by the mouse and never acknowledged: all ten tries go out.
    hid.setFaultHandler([](const SimFault&) {});
    hid.clearReceivedReports();
    CommandBuffer bad = lightingCommand();
    bad.bytes[12] ^= 0x01;
    paced.sendCommand(bad);
    auto received = hid.receivedReports();
    EXPECT_EQ(received.size(), 10u);
    EXPECT_FALSE(received[0].accepted);
    EXPECT_EQ(hid.mouse().settings().lightingMode, 1) << "unchanged";
    expectedFaults = 10;
}

TEST_F(SimFixture, RepeatedOpeningLeaksNoThreadOrHandle) {
    hid.plug(FamilyId::Wireless4K);
    hid.plug(FamilyId::Wireless2G4);
    DeviceFamilies families(hid, links, ui, decoder);
    families.openAll();
    const int openAfterFirst = hid.openHandleCount();
    for (int i = 0; i < 5; ++i) {
        families.openAll();
        EXPECT_EQ(families.family(FamilyId::Wireless4K).readerCount(), 1);
        EXPECT_EQ(families.family(FamilyId::Wireless2G4).readerCount(), 1);
        EXPECT_EQ(families.family(FamilyId::Wireless4KAlt).readerCount(), 1); // reads FF00/1, never pairs
    }
    families.stopAll();
    // The published handles of a recognised device may add one pair per family, no more.
    EXPECT_LE(hid.openHandleCount(), openAfterFirst + 6);

    // Once both receivers are recognised, every further open only replaces what the last one held.
    // Recognition needs a first report and a reader that polls, so each round sends a battery report
    // and waits for it (bounded) before stopping.
    auto openAndRecognise = [&] {
        links.online4K.store(0);
        links.online2G4.store(0);
        families.openAll();
        hid.queueStatusToAll(0x40, 0x5001);
        for (int i = 0; i < 2000 && (links.online4K.load() != 1 || links.online2G4.load() != 1); ++i)
            std::this_thread::sleep_for(1ms);
        families.stopAll();
        return links.online4K.load() == 1 && links.online2G4.load() == 1;
    };
    ASSERT_TRUE(openAndRecognise());
    const int settled = hid.openHandleCount();
    ASSERT_TRUE(openAndRecognise());
    ASSERT_TRUE(openAndRecognise());
    EXPECT_EQ(hid.openHandleCount(), settled);
}

TEST_F(SimFixture, OnlyTheFirstTwoStatusInterfacesAreRead) {
    int a = hid.plug(FamilyId::Wireless2G4);
    int b = hid.plug(FamilyId::Wireless2G4);
    int c = hid.plug(FamilyId::Wireless2G4);
    DeviceFamily family(FamilyId::Wireless2G4, hid, links, ui, decoder);
    family.openFamily();
    EXPECT_EQ(family.statusCount(), 3);
    EXPECT_EQ(family.configCount(), 3);
    EXPECT_EQ(family.readerCount(), 2);
    // A reader reads when a report comes: three more for every receiver.
    for (int i = 0; i < 3; ++i)
        hid.queueStatusToAll(0x40, 0x5001);
    for (int i = 0; i < 2000; ++i) {
        if (hid.readCount(hid.statusInterfaceName(a)) > 2 && hid.readCount(hid.statusInterfaceName(b)) > 2)
            break;
        std::this_thread::sleep_for(1ms);
    }
    family.stopReaders();
    EXPECT_GT(hid.readCount(hid.statusInterfaceName(a)), 2);
    EXPECT_GT(hid.readCount(hid.statusInterfaceName(b)), 2);
    EXPECT_EQ(hid.readCount(hid.statusInterfaceName(c)), 0);
}

TEST_F(SimFixture, UnplugWhileOnlineThenReopen) {
    int receiver = hid.plug(FamilyId::Wireless4K);
    auto family = manualFamily(FamilyId::Wireless4K);
    family->pollStatusSlot(0);
    ASSERT_EQ(links.online4K.load(), 1);
    const auto names = hid.interfaceNames(receiver);
    hid.unplug(receiver);
    for (const std::string& name : names)
        family->removeInterface(name);
    EXPECT_EQ(links.online4K.load(), 0);
    EXPECT_FALSE(family->pollStatusSlot(0));
    // The worker may still write to the handle it took; the write fails quietly.
    sender.sendCommand(lightingCommand());
    hid.plug(FamilyId::Wireless4K);
    family->openFamily();
    family->pollStatusSlot(0);
    EXPECT_EQ(links.online4K.load(), 1);
}

// Readers, the worker and the user-interface thread at once; run under ThreadSanitizer in CI.
TEST_F(SimFixture, ReadersWorkerRemovalAndReopenRunTogether) {
    int receiver4K = hid.plug(FamilyId::Wireless4K);
    hid.plug(FamilyId::Wireless2G4);
    hid.plug(FamilyId::Wireless4KAlt);
    decoder.acknowledges = true;
    decoder.ack = &links.ackReceived;
    DeviceFamilies families(hid, links, ui, decoder);
    families.openAll();

    // Wait (bounded) for the 4K receiver to be recognised by its reader thread.
    for (int i = 0; i < 2000 && links.online4K.load() == 0; ++i)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(links.online4K.load(), 1);

    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::thread worker([&] {
        while (!stop.load()) {
            sender.sendCommand(lightingCommand());
            sender.sendCommand(command({0x07, 0x08, 0x01, 0xFE, 0x00, 0xFF, 0x00, 0x00}));
            ++sent;
        }
    });
    for (int round = 0; round < 20; ++round) {
        for (const std::string& name : hid.interfaceNames(receiver4K))
            families.removeInterface(name);
        hid.pressDpiButton();
        families.openAll();
        links.online4K = 1; // as a status report would, so the worker keeps using the 4K link
        std::this_thread::sleep_for(2ms);
    }
    while (sent.load() < 5)
        std::this_thread::yield();
    stop = true;
    worker.join();
    families.stopAll();
    EXPECT_GE(hid.mouse().stats().acceptedCommands, 5);
    EXPECT_EQ(hid.mouse().stats().rejectedFrames, 0);
}

} // namespace
} // namespace velkaro
