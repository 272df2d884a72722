// SPDX-License-Identifier: GPL-3.0-or-later
// Commands through sendCommand, the real hidapi handles of a recognised receiver and the kernel,
// checked byte for byte where the receiver gets them; the 2.4 GHz acknowledgement comes back as a
// status report through a real reader thread and the status decoder.

#include "vm_support.h"

#include "common/temp_folder.h"

#include "links/device_family.h"
#include "platform/hidapi_device.h"
#include "profiles/settings_store.h"
#include "protocol/apply_plan.h"
#include "protocol/apply_profile.h"
#include "protocol/command_sender.h"
#include "protocol/status_decoder.h"
#include "support/manual_clock.h"
#include "support/map_text_lookup.h"
#include "support/recording_ui_sink.h"

#include <cstdlib>
#include <filesystem>

namespace velkaro::vm {
namespace {

using Bytes = std::vector<uint8_t>;

void storeSum(Bytes& r, size_t end, size_t at) {
    unsigned sum = 0;
    for (size_t i = 0; i < end; ++i)
        sum += r[i];
    r[at] = uint8_t((sum >> 8) & 0xFF);
    r[at + 1] = uint8_t(sum & 0xFF);
}

// What the receiver must get on a framed link: report id 0x04, length up to the checksum, chunk
// index, command bytes, the 16-bit sum of everything before it; 65 bytes written.
std::vector<Bytes> expectedFrames(const CommandBuffer& c) {
    if (c.code() != 0x09) {
        Bytes f(kOutputReportSize, 0);
        f[0] = 0x04;
        f[1] = uint8_t(c.length + 5);
        std::copy_n(c.bytes.begin(), c.length, f.begin() + 3);
        storeSum(f, c.length + 3, c.length + 3);
        return {f};
    }
    Bytes first(kOutputReportSize, 0), second(kOutputReportSize, 0);
    first[0] = second[0] = 0x04;
    first[1] = 0x40;
    second[1] = 0x39;
    second[2] = 0x01;
    std::copy_n(c.bytes.begin(), 59, first.begin() + 3);
    std::copy_n(c.bytes.begin() + 59, 52, second.begin() + 3);
    storeSum(first, 62, 62);
    storeSum(second, 55, 55);
    return {first, second};
}

// What the 2.4 GHz receiver must get: the bare command with its code as report id, or the macro
// block as three 64-byte reports of id 0x09 carrying the area from byte 3 on.
std::vector<Bytes> expectedFeatures(const CommandBuffer& c) {
    if (c.code() != 0x09) return {Bytes(c.bytes.begin(), c.bytes.begin() + ptrdiff_t(c.length))};
    std::vector<Bytes> out;
    const uint8_t counts[3] = {0x40, 0x40, 0x0C};
    for (int i = 0; i < 3; ++i) {
        Bytes r(64, 0);
        r[0] = 0x09;
        r[1] = counts[i];
        r[2] = c.bytes[2];
        r[3] = uint8_t(i);
        size_t from = 3 + 60 * size_t(i);
        size_t count = i < 2 ? 60 : 8;
        std::copy_n(c.bytes.begin() + ptrdiff_t(from), count, r.begin() + 4);
        out.push_back(r);
    }
    return out;
}

std::vector<std::string> hexAll(const std::vector<Bytes>& reports) {
    std::vector<std::string> out;
    for (const auto& r : reports)
        out.push_back(hex(r));
    return out;
}

std::vector<std::string> hexAll(const std::vector<UhidReport>& reports, UhidReport::Kind kind) {
    std::vector<std::string> out;
    for (const auto& r : reports)
        out.push_back((r.kind == kind ? "" : "wrong kind: ") + hex(r.bytes));
    return out;
}

CommandBuffer command(Bytes bytes) {
    CommandBuffer c;
    std::copy(bytes.begin(), bytes.end(), c.bytes.begin());
    c.length = bytes.size();
    return c;
}

// A receiver whose mouse the program has recognised, as after start-up: the family's reader runs,
// the status decoder writes to a store in a folder of its own.
class SenderRig : public ::testing::Test {
  protected:
    void connect(FamilyId layout) {
        ASSERT_EQ(hid.init(), 0);
        ASSERT_FALSE(folder.path().empty());
        store.loadSettings();
        receiver = plugReceiver(layout);
        ASSERT_TRUE(receiver);
        family = std::make_unique<DeviceFamily>(layout, hid, links, ui, decoder);
        family->openFamily();
        ASSERT_TRUE(receiver->sendStatus(0x40, 0x3701));
        ASSERT_TRUE(eventually([&] { return links.anyLinkOnline(); })) << "the receiver was not recognised";
    }
    void TearDown() override {
        if (family) family->stopReaders();
    }

    HidapiBackend hid;
    LinkState links;
    RecordingUiSink ui;
    testing::TempFolder folder;
    MapTextLookup texts;
    SettingsStore store{folder.path() + "/", texts};
    StatusDecoder decoder{store, links, ui};
    std::unique_ptr<UhidReceiver> receiver;
    std::unique_ptr<DeviceFamily> family;
};

// A profile that sends every kind of command, the macro block included.
void giveButtonAMacro(SettingsStore& store, int buttonIndex) {
    store.editCurrent([&](ProfileRecord& p) {
        ButtonAssignment& b = p.buttons[buttonIndex];
        b.function = 17;
        b.macroLoopCount = 2;
        const MacroEvent steps[] = {{0x04, 1, 10}, {0x04, 2, 1}, {0x05, 1, 250}, {0x05, 2, 30}};
        b.macroEventCount = uint16_t(std::size(steps));
        std::copy(std::begin(steps), std::end(steps), b.macroEvents);
        p.pollingRate = 1;
        p.lightingMode = 3;
    });
}

class FramedSenderTest : public SenderRig, public ::testing::WithParamInterface<FamilyId> {};

TEST_P(FramedSenderTest, PollingRateCommandArrivesAsOneFrameOf65Bytes) {
    connect(GetParam());
    ManualClock clock;
    CommandSender sender(links, clock);
    sender.sendCommand(command({0x06, 0x09, 0x01, 0x04, 0xFB, 0x00, 0x00, 0x00, 0x00}));

    Bytes expected = {0x04, 0x0E, 0x00, 0x06, 0x09, 0x01, 0x04, 0xFB, 0x00, 0x00, 0x00, 0x00, 0x01, 0x21};
    expected.resize(kOutputReportSize, 0);
    ASSERT_TRUE(receiver->configInterface().waitForReports(1, std::chrono::seconds(5)));
    EXPECT_EQ(hexAll(receiver->configInterface().reports(), UhidReport::Kind::Output),
              std::vector<std::string>{hex(expected)});
    EXPECT_EQ(receiver->mouse().settings().pollingCode, 0x04);
    EXPECT_TRUE(receiver->statusInterface().reports().empty());
}

TEST_P(FramedSenderTest, FullApplyArrivesByteExact) {
    connect(GetParam());
    giveButtonAMacro(store, 2);
    const ProfileRecord current = store.currentCopy();
    const auto plan = planApply(current, store.lastAppliedCopy(), true);
    std::vector<Bytes> expected;
    for (const auto& c : plan)
        for (auto& f : expectedFrames(c))
            expected.push_back(f);
    ASSERT_EQ(plan.front().code(), 0x0C);
    ASSERT_EQ(plan.back().code(), 0x09);

    ManualClock clock;
    CommandSender sender(links, clock);
    ApplyResult result = applyProfile(store, sender, ui);
    EXPECT_TRUE(result.full);
    EXPECT_EQ(result.commandsSent, plan.size());

    ASSERT_TRUE(receiver->configInterface().waitForReports(expected.size(), std::chrono::seconds(10)));
    EXPECT_EQ(hexAll(receiver->configInterface().reports(), UhidReport::Kind::Output), hexAll(expected));
    // The mouse checked every length and checksum and took what the profile says.
    EXPECT_EQ(receiver->mouse().stats().rejectedFrames, 0);
    EXPECT_EQ(receiver->mouse().stats().fullApplyMarkers, 1);
    EXPECT_EQ(receiver->mouse().settings().pollingCode, 0x10);
    EXPECT_EQ(receiver->mouse().settings().lightingMode, 3);
    EXPECT_EQ(receiver->mouse().settings().macros[2].loopCount, 2);
}

INSTANTIATE_TEST_SUITE_P(Layouts, FramedSenderTest,
                         ::testing::Values(FamilyId::Wireless4K, FamilyId::Wireless4KAlt),
                         [](const auto& p) { return std::string(layoutName(p.param)); });

class FeatureSenderTest : public SenderRig {};

TEST_F(FeatureSenderTest, FullApplyArrivesAsBareFeatureReports) {
    connect(FamilyId::Wireless2G4);
    giveButtonAMacro(store, 5);
    const auto plan = planApply(store.currentCopy(), store.lastAppliedCopy(), true);
    std::vector<Bytes> expected;
    for (const auto& c : plan)
        for (auto& r : expectedFeatures(c))
            expected.push_back(r);

    // Each command is acknowledged after its first try, well within the scaled pause.
    ScaledClock clock(2);
    CommandSender sender(links, clock);
    applyProfile(store, sender, ui);

    EXPECT_EQ(hexAll(receiver->configInterface().reports(), UhidReport::Kind::Feature), hexAll(expected));
    EXPECT_EQ(receiver->mouse().stats().rejectedFrames, 0);
    EXPECT_EQ(receiver->mouse().settings().macros[5].loopCount, 2);
}

struct AckCase {
    const char* name;
    bool acknowledge;
    size_t reports;
    int divisor;
};

void PrintTo(const AckCase& c, std::ostream* os) {
    *os << c.name;
}

class AcknowledgementTest : public SenderRig, public ::testing::WithParamInterface<AckCase> {};

TEST_P(AcknowledgementTest, TheAcknowledgementEndsTheRetries) {
    connect(FamilyId::Wireless2G4);
    receiver->setAcknowledge(GetParam().acknowledge);
    const Bytes wake = {0x07, 0x08, 0x01, 0xFE, 0x00, 0xFF, 0x00, 0x00};
    ScaledClock clock(GetParam().divisor);
    CommandSender sender(links, clock);
    sender.sendCommand(command(wake));

    auto got = receiver->configInterface().reports();
    EXPECT_EQ(hexAll(got, UhidReport::Kind::Feature),
              std::vector<std::string>(GetParam().reports, hex(wake)));
    EXPECT_EQ(links.ackReceived.load(), GetParam().acknowledge ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, AcknowledgementTest,
                         ::testing::Values(AckCase{"acknowledged", true, 1, 2},
                                           // Nothing depends on timing here: pause briefly.
                                           AckCase{"silent", false, 10, 20}),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
} // namespace velkaro::vm
