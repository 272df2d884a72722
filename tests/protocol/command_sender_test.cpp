// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/command_sender.h"

#include "common/debug_capture.h"
#include "protocol/status_decoder.h"
#include "support/manual_clock.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <vector>

namespace velkaro {
namespace {

using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

// A configuration interface that records what was written to it.
class RecordingDevice final : public HidDevice {
  public:
    // Keeps the two ways of writing apart: the 4K receivers are expected to get plain output
    // reports, the 2.4 GHz receiver feature reports.
    struct Write {
        bool feature;
        Bytes bytes;
    };
    int write(const uint8_t* data, size_t length) override { return record(false, data, length); }
    int sendFeatureReport(const uint8_t* data, size_t length) override { return record(true, data, length); }
    int read(uint8_t*, size_t) override { return 0; }
    int setNonblocking(bool) override { return 0; }

    // Returns a copy made under the lock, so the caller can inspect it while further writes are
    // recorded.
    std::vector<Write> writes() const {
        std::lock_guard lock(mutex_);
        return writes_;
    }
    std::function<void(size_t count)> onWrite; // called after each write with the count so far

  private:
    // Stores a copy of the bytes, since the caller's buffer need not outlive the call, and reports
    // the full length as written, which counts as success.
    int record(bool feature, const uint8_t* data, size_t length) {
        size_t count;
        {
            std::lock_guard lock(mutex_);
            writes_.push_back({feature, Bytes(data, data + length)});
            count = writes_.size();
        }
        // Runs after the lock is released, so a callback may call writes() without deadlocking on
        // the mutex. It also runs before the write returns, which lets a test raise an
        // acknowledgement or swap a handle in the middle of a command.
        if (onWrite) onWrite(count);
        return int(length);
    }
    // Mutable so that the const writes() can lock it.
    mutable std::mutex mutex_;
    std::vector<Write> writes_;
};

// Wraps literal bytes as a command whose length is the number of bytes given. The copy has no
// bounds check, so the input must fit the buffer's array.
CommandBuffer command(const Bytes& bytes) {
    CommandBuffer c;
    std::copy(bytes.begin(), bytes.end(), c.bytes.begin());
    c.length = bytes.size();
    return c;
}

// Nine bytes: the command code 0x06, then the command's own length 0x09, then its payload.
const Bytes kPollingRate = {0x06, 0x09, 0x01, 0x04, 0xFB, 0x00, 0x00, 0x00, 0x00};

// A 111-byte macro block for button 5 with a recognisable pattern and a valid command checksum.
CommandBuffer macroBlock() {
    CommandBuffer c;
    c.bytes[0] = 0x09;
    c.bytes[1] = 0x6F;
    c.bytes[2] = 0x05;
    // Multiplying by 7, an odd number, gives each of these 106 positions a different byte modulo
    // 256, so a chunk copied from a shifted offset cannot match by accident.
    for (size_t i = 3; i < 109; ++i)
        c.bytes[i] = uint8_t(i * 7 + 1);
    // Sums bytes 3 to 108, leaving out the three header bytes, and stores the result in bytes 109
    // and 110. That brings the block to 111 bytes, the 0x6F in its second byte.
    storeCommandSum(c.bytes.data(), 3, 109, 109);
    c.length = 111;
    return c;
}

// A sender with a recording device or writer behind each link. No link is online at the start; a
// test raises the flags it needs and then reads back the writes and the pauses.
struct SenderFixture : ::testing::Test {
    LinkState links;
    ManualClock clock;
    // Built from links and clock, so it has to be declared after them: members are initialised in
    // declaration order.
    CommandSender sender{links, clock};
    std::shared_ptr<RecordingDevice> device4K = std::make_shared<RecordingDevice>();
    std::shared_ptr<RecordingDevice> device4KAlt = std::make_shared<RecordingDevice>();
    std::shared_ptr<RecordingDevice> device2G4 = std::make_shared<RecordingDevice>();
    std::vector<Bytes> usbWrites;
    std::vector<Bytes> bleWrites;
    // What the Bluetooth LE writer answers. The lambda reads it on each call, so a test can change
    // it between two commands.
    int32_t bleResult = 1;

    void SetUp() override {
        links.configHandle4K.store(device4K);
        links.configHandle4KAlt.store(device4KAlt);
        links.configHandle2G4.store(device2G4);
        sender.setWiredWrite([this](const uint8_t* d, size_t n) {
            usbWrites.emplace_back(d, d + n);
            return int(n);
        });
        sender.setBleWrite([this](const uint8_t* d, size_t n) {
            bleWrites.emplace_back(d, d + n);
            return bleResult;
        });
    }
    // The recorded pauses, in order. They are part of the expected behaviour: the device needs the
    // pacing, and the totals reveal how many tries were made.
    std::vector<Milliseconds> pauses() const { return clock.pauses(); }
};

// A configuration interface whose node has gone: every write fails, and hid_error says why.
class FailingDevice final : public HidDevice {
  public:
    int write(const uint8_t*, size_t) override { return -1; }
    int sendFeatureReport(const uint8_t*, size_t) override { return -1; }
    int read(uint8_t*, size_t) override { return -1; }
    int setNonblocking(bool) override { return -1; }
    std::string error() override { return "No such device"; }
};

// Every link's failed write leaves a line naming the link, the command and the cause, and the
// command still takes its pacing pauses.
TEST(CommandSenderFailures, AFailedWriteLeavesADebugLineWithItsCause) {
    struct Case {
        LinkKind link;
        std::vector<std::string> says;
    };
    // The alternative 4K row gets no handle at all, so it covers a missing interface, while the
    // other receivers have one whose writes fail. The wired row fails through its writer's return
    // value.
    const Case cases[] = {
        {LinkKind::Wireless4K, {"4K receiver: a write of command 0x06 failed: No such device"}},
        {LinkKind::Wireless4KAlt,
         {"4K receiver (alternative layout): a write of command 0x06 failed:",
          "no open configuration interface"}},
        {LinkKind::Wireless2G4, {"2.4 GHz receiver: a write of command 0x06 failed: No such device"}},
        {LinkKind::Wired, {"USB cable: a write of command 0x06 failed: WriteUSB returned -1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.link));
        LinkState links;
        ManualClock clock;
        CommandSender sender(links, clock);
        links.configHandle4K.store(std::make_shared<FailingDevice>());
        links.configHandle2G4.store(std::make_shared<FailingDevice>());
        sender.setWiredWrite([](const uint8_t*, size_t) { return -1; });
        // A null pointer means there is no online flag to set for this link; the wired link is
        // then brought up through wiredState, where 1 means present.
        if (std::atomic<int32_t>* flag = onlineFlagOf(links, c.link))
            *flag = 1;
        else
            links.wiredState = 1;

        // A new capture for each case, so a line left by an earlier link cannot satisfy the
        // search.
        testing::DebugCapture log;
        sender.sendCommand(command(kPollingRate));
        EXPECT_NE(log.find(c.says), "") << ::testing::PrintToString(log.lines());
        EXPECT_GT(clock.totalPaused(), Milliseconds(0));
    }

    // Bluetooth LE: the characteristic write answers 0.
    LinkState links;
    ManualClock clock;
    CommandSender sender(links, clock);
    links.bleOnline = 1;
    // On this link 0 is the failure answer and 1 is success, unlike the byte counts and -1 of the
    // others.
    sender.setBleWrite([](const uint8_t*, size_t) { return 0; });
    testing::DebugCapture log;
    // Uses command 0x04 because the polling rate is never written over Bluetooth LE, so it could
    // not produce a failed write here.
    EXPECT_EQ(sender.sendCommand(command({0x04, 0x38, 0x01})), 0);
    EXPECT_NE(
        log.find({"Bluetooth LE: a write of command 0x04 failed: the characteristic write was refused"}), "");
}

TEST(CommandSum, SumsTheRangeAndKeepsTheLow16Bits) {
    Bytes bytes(300, 0xFF);
    EXPECT_EQ(commandSum(bytes.data(), 0, 300), uint16_t(300 * 0xFF)); // 76500 = 0x12AD4
    EXPECT_EQ(commandSum(bytes.data(), 0, 300), 0x2AD4);
    Bytes small = {1, 2, 3, 4, 5};
    EXPECT_EQ(commandSum(small.data(), 1, 4), 9); // end is exclusive
    // A range whose start equals its end is empty and sums to 0.
    EXPECT_EQ(commandSum(small.data(), 2, 2), 0);
}

TEST(CommandSum, StoresHighByteFirst) {
    Bytes bytes(300, 0xFF);
    // Makes room for the two checksum bytes at 300 and 301. They lie outside the summed range 0 to
    // 299, so storing the sum does not change what it covers.
    bytes.resize(302);
    storeCommandSum(bytes.data(), 0, 300, 300);
    EXPECT_EQ(bytes[300], 0x2A);
    EXPECT_EQ(bytes[301], 0xD4);
}

TEST_F(SenderFixture, PollingRateOn4KIsOneFramed65ByteReport) {
    links.online4K = 1;
    // The result is 0 although the write succeeds: it is not a byte count. Compare the Bluetooth
    // LE test, where the writer's answer of 1 comes back.
    EXPECT_EQ(sender.sendCommand(command(kPollingRate)), 0);
    auto writes = device4K->writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_FALSE(writes[0].feature);
    Bytes expected(65, 0);
    // The frame is report id 0x04, used length, chunk index, command and checksum. The length is 3
    // + 9 + 2 = 14, or 0x0E. The checksum covers the header too: 0x04 + 0x0E + 0x00 plus the
    // command bytes 0x06, 0x09, 0x01, 0x04 and 0xFB gives 289, stored as 0x01, 0x21. The rest of
    // the 65 bytes stays zero.
    const Bytes head = {0x04, 0x0E, 0x00, 0x06, 0x09, 0x01, 0x04, 0xFB, 0x00, 0x00, 0x00, 0x00, 0x01, 0x21};
    std::copy(head.begin(), head.end(), expected.begin());
    EXPECT_EQ(writes[0].bytes, expected);
    // 1000 ms follow the framed write and 500 ms close the command; with no link at all only the
    // closing pause remains.
    EXPECT_EQ(pauses(), (std::vector<Milliseconds>{1000ms, 500ms}));
    EXPECT_TRUE(usbWrites.empty());
    EXPECT_TRUE(device2G4->writes().empty());
}

TEST_F(SenderFixture, LinkPreferenceOrder) {
    struct Case {
        const char* name;
        // The wired value has three states: 0 never seen, 1 present, 2 removed. Only 1 may select
        // the cable, so a plain non-zero test would send commands to an unplugged mouse.
        int wired, k4, k4alt, g24, ble;
        const char* via; // "usb", "4k", "alt", "2g4", "ble", "none"
    };
    const Case cases[] = {
        {"wired wins over both 4K layouts", 1, 1, 1, 1, 1, "usb"},
        {"4K before its alternative layout", 0, 1, 1, 1, 1, "4k"},
        {"alternative layout alone", 0, 0, 1, 1, 1, "alt"},
        {"removed wired link is not framed", 2, 0, 0, 1, 0, "2g4"},
        {"never-seen wired link", 0, 0, 0, 0, 1, "ble"},
        {"removed wired link and nothing else", 2, 0, 0, 0, 0, "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own state, sender and devices, so neither flags nor recorded writes
        // carry over from the row before.
        LinkState state;
        ManualClock manual;
        CommandSender s(state, manual);
        auto k4 = std::make_shared<RecordingDevice>();
        auto alt = std::make_shared<RecordingDevice>();
        auto g24 = std::make_shared<RecordingDevice>();
        state.configHandle4K.store(k4);
        state.configHandle4KAlt.store(alt);
        state.configHandle2G4.store(g24);
        state.wiredState = c.wired;
        state.online4K = c.k4;
        state.online4KAlt = c.k4alt;
        state.online2G4 = c.g24;
        state.bleOnline = c.ble;
        state.ackReceived = 0;
        int usb = 0, ble = 0;
        s.setWiredWrite([&](const uint8_t*, size_t n) {
            EXPECT_EQ(n, 64u);
            ++usb;
            return 64;
        });
        s.setBleWrite([&](const uint8_t*, size_t) {
            ++ble;
            return 1;
        });
        // Wake-up: every link takes it.
        s.sendCommand(command({0x07, 0x08, 0x01, 0xFE, 0x00, 0xFF, 0x00, 0x00}));
        // Names the first link that recorded a write. The count of writers below is needed as
        // well, since this chain alone would hide a second link written to by the same command.
        std::string via = usb                      ? "usb"
                          : !k4->writes().empty()  ? "4k"
                          : !alt->writes().empty() ? "alt"
                          : !g24->writes().empty() ? "2g4"
                          : ble                    ? "ble"
                                                   : "none";
        EXPECT_EQ(via, c.via);
        int writers =
            (usb > 0) + !k4->writes().empty() + !alt->writes().empty() + !g24->writes().empty() + (ble > 0);
        EXPECT_LE(writers, 1);
        // The separate link query must agree with the sender on whether any link is available. Two
        // bytes are enough here, as nothing is sent.
        auto chosen = linkForCommand(state, command({0x07, 0x08}));
        EXPECT_EQ(chosen.has_value(), std::string(c.via) != "none");
    }
}

// The 4K link is online too, which shows that the cable takes precedence. The frame has the same
// layout as on 4K, with the checksum at bytes 12 and 13; dropping the 65th byte loses nothing
// because a full frame ends at byte 63.
TEST_F(SenderFixture, WiredGetsTheFirst64FrameBytes) {
    links.wiredState = 1;
    links.online4K = 1;
    sender.sendCommand(command(kPollingRate));
    ASSERT_EQ(usbWrites.size(), 1u);
    ASSERT_EQ(usbWrites[0].size(), 64u);
    EXPECT_EQ(usbWrites[0][0], 0x04);
    EXPECT_EQ(usbWrites[0][12], 0x01);
    EXPECT_EQ(usbWrites[0][13], 0x21);
    EXPECT_TRUE(device4K->writes().empty());
}

TEST_F(SenderFixture, PollingRateOver2G4RepeatsUntilTenTries) {
    links.online2G4 = 1;
    links.ackReceived = 1; // a stale acknowledgement must not end the first try
    sender.sendCommand(command(kPollingRate));
    auto writes = device2G4->writes();
    ASSERT_EQ(writes.size(), 10u);
    for (const auto& w : writes) {
        EXPECT_TRUE(w.feature);
        EXPECT_EQ(w.bytes, kPollingRate); // bare: the command code is the report id
    }
    // One pause for each of the ten tries, plus the closing pause of the command.
    std::vector<Milliseconds> expected(10, 500ms);
    expected.push_back(500ms);
    EXPECT_EQ(pauses(), expected);
}

TEST_F(SenderFixture, AcknowledgementEndsThe2G4Repetition) {
    links.online2G4 = 1;
    device2G4->onWrite = [this](size_t count) {
        // Raised from inside the third write, after the sender has cleared any stale value, so it
        // counts as the answer to that try.
        if (count == 3) links.ackReceived = 1;
    };
    sender.sendCommand(command(kPollingRate));
    EXPECT_EQ(device2G4->writes().size(), 3u);
    // Three tries and the closing pause: the third try still waits its 500 ms before the sender
    // stops.
    EXPECT_EQ(pauses(), (std::vector<Milliseconds>{500ms, 500ms, 500ms, 500ms}));
}

// A frame has room for 59 command bytes, so the 111-byte block splits into 59 and 52. The length
// bytes follow from that: 3 + 59 + 2 = 64 (0x40) and 3 + 52 + 2 = 57 (0x39). The third byte
// numbers the chunks from 0.
TEST_F(SenderFixture, MacroBlockOn4KIsTwoChunks) {
    links.online4K = 1;
    CommandBuffer block = macroBlock();
    sender.sendCommand(block);
    auto writes = device4K->writes();
    ASSERT_EQ(writes.size(), 2u);
    const Bytes& c0 = writes[0].bytes;
    const Bytes& c1 = writes[1].bytes;
    ASSERT_EQ(c0.size(), 65u);
    ASSERT_EQ(c1.size(), 65u);
    EXPECT_EQ((Bytes{c0[0], c0[1], c0[2]}), (Bytes{0x04, 0x40, 0x00}));
    EXPECT_EQ((Bytes{c1[0], c1[1], c1[2]}), (Bytes{0x04, 0x39, 0x01}));
    EXPECT_TRUE(std::equal(c0.begin() + 3, c0.begin() + 62, block.bytes.begin()));
    EXPECT_TRUE(std::equal(c1.begin() + 3, c1.begin() + 55, block.bytes.begin() + 59));
    // Each chunk carries its own checksum over its header and payload, placed right behind the
    // payload: at 62 in the first chunk, at 55 in the second. This is separate from the checksum
    // inside the block.
    uint16_t sum0 = commandSum(c0.data(), 0, 62);
    uint16_t sum1 = commandSum(c1.data(), 0, 55);
    EXPECT_EQ(c0[62], sum0 >> 8);
    EXPECT_EQ(c0[63], sum0 & 0xFF);
    EXPECT_EQ(c0[64], 0);
    EXPECT_EQ(c1[55], sum1 >> 8);
    EXPECT_EQ(c1[56], sum1 & 0xFF);
    EXPECT_TRUE(std::all_of(c1.begin() + 57, c1.end(), [](uint8_t b) { return b == 0; }));
    // The chunks are followed by a short 200 ms each; the usual 1000 ms and 500 ms come once,
    // after the whole block.
    EXPECT_EQ(pauses(), (std::vector<Milliseconds>{200ms, 200ms, 1000ms, 500ms}));
}

TEST_F(SenderFixture, MacroBlockUsesItsFirst111BytesWhateverTheLengthSays) {
    links.online4K = 1;
    CommandBuffer block = macroBlock();
    // A length of 20 would fit one frame. The second chunk must still appear with the block's
    // tail, because the macro command has a fixed size.
    block.length = 20;
    sender.sendCommand(block);
    auto writes = device4K->writes();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_TRUE(
        std::equal(writes[1].bytes.begin() + 3, writes[1].bytes.begin() + 55, block.bytes.begin() + 59));
}

TEST_F(SenderFixture, MacroBlockOver2G4IsThreeReportsPerPass) {
    links.online2G4 = 1;
    CommandBuffer block = macroBlock();
    // The acknowledgement arrives during the second pass: that pass still completes.
    device2G4->onWrite = [this](size_t count) {
        // The fourth write is the first report of the second pass. Stopping there would leave the
        // macro half sent, so six writes are expected, not four.
        if (count == 4) links.ackReceived = 1;
    };
    sender.sendCommand(block);
    auto writes = device2G4->writes();
    ASSERT_EQ(writes.size(), 6u);
    for (size_t i = 0; i < writes.size(); ++i) {
        const Bytes& r = writes[i].bytes;
        SCOPED_TRACE(i);
        ASSERT_EQ(r.size(), 64u);
        EXPECT_TRUE(writes[i].feature);
        EXPECT_EQ(r[0], 0x09);
        // The length byte counts the four header bytes and the payload: 4 + 60 = 64 (0x40) for the
        // first two reports, 4 + 8 = 12 (0x0C) for the last.
        EXPECT_EQ(r[1], i % 3 == 2 ? 0x0C : 0x40);
        EXPECT_EQ(r[2], 0x05);
        EXPECT_EQ(r[3], i % 3);
    }
    // The block's first three bytes are not copied, since each report has its own header with the
    // code and the button. Payloads of 60 bytes therefore start at 3, 63 and 123 in the buffer.
    EXPECT_TRUE(std::equal(writes[0].bytes.begin() + 4, writes[0].bytes.end(), block.bytes.begin() + 3));
    EXPECT_TRUE(std::equal(writes[1].bytes.begin() + 4, writes[1].bytes.end(), block.bytes.begin() + 63));
    EXPECT_TRUE(
        std::equal(writes[2].bytes.begin() + 4, writes[2].bytes.begin() + 12, block.bytes.begin() + 123));
    EXPECT_TRUE(
        std::all_of(writes[2].bytes.begin() + 12, writes[2].bytes.end(), [](uint8_t b) { return b == 0; }));
    // Every report is followed by 1000 ms, so two passes of three give six pauses before the
    // closing one.
    std::vector<Milliseconds> expected(6, 1000ms);
    expected.push_back(500ms);
    EXPECT_EQ(pauses(), expected);
}

TEST_F(SenderFixture, MacroBlockOver2G4StopsAfterTenPasses) {
    links.online2G4 = 1;
    sender.sendCommand(macroBlock());
    EXPECT_EQ(device2G4->writes().size(), 30u);
    // Ten passes of three reports at 1000 ms each make 30000 ms, and the closing pause adds 500
    // ms.
    EXPECT_EQ(clock.totalPaused(), 30500ms);
}

TEST_F(SenderFixture, BluetoothLeNeverCarriesThePollingRate) {
    links.bleOnline = 1;
    EXPECT_EQ(sender.sendCommand(command(kPollingRate)), 0);
    EXPECT_TRUE(bleWrites.empty());
    EXPECT_EQ(pauses(), (std::vector<Milliseconds>{500ms}));

    const Bytes wake = {0x07, 0x08, 0x01, 0xFE, 0x00, 0xFF, 0x00, 0x00};
    EXPECT_EQ(sender.sendCommand(command(wake)), 1);
    ASSERT_EQ(bleWrites.size(), 1u);
    // The bytes go out bare, without the frame header, checksum or padding the other links add.
    EXPECT_EQ(bleWrites[0], wake);
    bleResult = 0;
    EXPECT_EQ(sender.sendCommand(command(wake)), 0);
}

TEST_F(SenderFixture, NoLinkDropsTheCommandAfterAPause) {
    EXPECT_EQ(sender.sendCommand(command(kPollingRate)), 0);
    EXPECT_TRUE(device4K->writes().empty());
    EXPECT_TRUE(device2G4->writes().empty());
    EXPECT_TRUE(usbWrites.empty());
    EXPECT_TRUE(bleWrites.empty());
    EXPECT_EQ(pauses(), (std::vector<Milliseconds>{500ms}));
}

TEST_F(SenderFixture, BothChunksGoToTheHandleChosenAtTheStart) {
    links.online4K = 1;
    auto replacement = std::make_shared<RecordingDevice>();
    int writesToOriginal = 0;
    device4K->onWrite = [&](size_t count) {
        // Runs during the first chunk, so the link goes offline and its slot is replaced before
        // the second chunk is sent.
        writesToOriginal = int(count);
        links.online4K = 0;
        links.configHandle4K.store(replacement);
    };
    // Once the slot is replaced the sender holds the only reference: the handle must stay open
    // until the command is done.
    std::weak_ptr<RecordingDevice> original = device4K;
    // Drops the fixture's reference, leaving the slot and the sender as owners.
    device4K.reset();
    sender.sendCommand(macroBlock());
    // A sender that looked up the slot again for each chunk would reach only 1 here and put the
    // second half of the macro on the replacement.
    EXPECT_EQ(writesToOriginal, 2);
    EXPECT_TRUE(replacement->writes().empty());
    EXPECT_TRUE(original.expired()) << "the sender let go of the handle when done";
}

TEST_F(SenderFixture, MissingHandleOrWriterIsHarmless) {
    links.online4K = 1;
    links.configHandle4K.store(nullptr);
    sender.sendCommand(command(kPollingRate));
    links.online4K = 0;
    links.wiredState = 1;
    // An empty writer must be checked for before use, because calling an empty std::function
    // throws.
    sender.setWiredWrite({});
    sender.sendCommand(command(kPollingRate));
    links.wiredState = 0;
    links.bleOnline = 1;
    sender.setBleWrite({});
    EXPECT_EQ(sender.sendCommand(command({0x07, 0x08, 1, 0xFE, 0, 0xFF, 0, 0})), 0);
    // The 4K and wired commands each take 1000 ms and 500 ms even though nothing can be written,
    // and Bluetooth LE takes 500 ms: 1500 + 1500 + 500.
    EXPECT_EQ(clock.totalPaused(), 3500ms);
}

TEST_F(SenderFixture, OrdinaryCommandTooLongForOneFrameIsNotWritten) {
    links.online4K = 1;
    // Framed, this would need 3 + 61 + 2 = 66 bytes, more than the 64 that carry data. Only macro
    // blocks are split into chunks, so the command is dropped whole rather than sent truncated.
    Bytes longCommand(61, 0x11);
    longCommand[0] = 0x08;
    longCommand[1] = 61;
    sender.sendCommand(command(longCommand));
    EXPECT_TRUE(device4K->writes().empty());
    EXPECT_EQ(pauses(), (std::vector<Milliseconds>{1000ms, 500ms}));
    // The longest real command (buttons, 59 bytes) fills the frame up to its last byte.
    Bytes buttons(59, 0x22);
    buttons[0] = 0x08;
    buttons[1] = 0x3B;
    sender.sendCommand(command(buttons));
    auto writes = device4K->writes();
    ASSERT_EQ(writes.size(), 1u);
    // 3 + 59 + 2 = 64, the largest length a frame can state; the checksum then takes bytes 62 and
    // 63.
    EXPECT_EQ(writes[0].bytes[1], 64);
    uint16_t sum = commandSum(writes[0].bytes.data(), 0, 62);
    EXPECT_EQ(writes[0].bytes[62], sum >> 8);
    EXPECT_EQ(writes[0].bytes[63], sum & 0xFF);
}

TEST_F(SenderFixture, ReportsForLinkMatchWhatIsWritten) {
    const CommandBuffer commands[] = {command(kPollingRate), macroBlock(),
                                      command({0x07, 0x08, 0x01, 0xFE, 0x00, 0xFF, 0x00, 0x00})};
    for (const CommandBuffer& c : commands) {
        SCOPED_TRACE(int(c.code()));
        struct Route {
            LinkKind link;
            std::atomic<int32_t>* flag;
        };
        const Route routes[] = {{LinkKind::Wireless4K, &links.online4K},
                                {LinkKind::Wireless4KAlt, &links.online4KAlt},
                                {LinkKind::Wired, &links.wiredState},
                                {LinkKind::Wireless2G4, &links.online2G4},
                                {LinkKind::BluetoothLE, &links.bleOnline}};
        for (const Route& r : routes) {
            SCOPED_TRACE(int(r.link));
            // New devices for each route, so their records hold only the writes of this one
            // command.
            auto k4 = std::make_shared<RecordingDevice>();
            auto alt = std::make_shared<RecordingDevice>();
            auto g24 = std::make_shared<RecordingDevice>();
            links.configHandle4K.store(k4);
            links.configHandle4KAlt.store(alt);
            links.configHandle2G4.store(g24);
            usbWrites.clear();
            bleWrites.clear();
            // Only one flag is up at a time, so the link under test is the only candidate. It is
            // lowered again before the next route.
            r.flag->store(1);
            sender.sendCommand(c);
            r.flag->store(0);
            std::vector<Bytes> written;
            // At most one of these sources has entries, so the order in which they are gathered
            // does not affect the comparison.
            for (auto* d : {k4.get(), alt.get(), g24.get()})
                for (const auto& w : d->writes())
                    written.push_back(w.bytes);
            written.insert(written.end(), usbWrites.begin(), usbWrites.end());
            written.insert(written.end(), bleWrites.begin(), bleWrites.end());
            auto expected = reportsForLink(r.link, c);
            if (r.link == LinkKind::Wireless2G4) {
                // Every try or pass repeats the same reports.
                ASSERT_FALSE(expected.empty());
                // No acknowledgement comes, so all tries are recorded. The total must be a whole
                // number of repetitions before it is cut down to the first; the check above also
                // keeps this from dividing by zero.
                ASSERT_EQ(written.size() % expected.size(), 0u);
                written.resize(expected.size());
            }
            EXPECT_EQ(written, expected);
        }
    }
    // An empty list is how the function says that a link does not carry a command, matching the
    // sender, which writes nothing.
    EXPECT_TRUE(reportsForLink(LinkKind::BluetoothLE, command(kPollingRate)).empty());
}

} // namespace
} // namespace velkaro
