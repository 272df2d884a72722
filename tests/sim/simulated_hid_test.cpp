// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/hid_path.h"
#include "protocol/command_sender.h"
#include "sim/sim_device_notifications.h"
#include "sim/simulated_hid.h"

#include "common/temp_folder.h"
#include "support/manual_clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>
#include <utility>

namespace velkaro {
namespace {

using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The tests use the simulated receivers as a program uses real ones: plug one in, open its
// configuration or status interface, write reports and read status reports back. Time moves only
// through ManualClock, so a report that is due later appears only after an advance. MouseFixture
// puts one mouse behind two receivers and gathers its faults. command, dpiCommand and macroCommand
// build the raw commands, and reportsForLink wraps them for a link. Refusals are mostly tested by
// spoiling one detail of a correct report, then checking the reason given and that the settings
// did not move.
std::string readFile(const fs::path& p) {
    // A file that cannot be opened gives an empty string, so a later search in it fails as an
    // ordinary expectation.
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Copies the bytes as they are, with no bounds check and no checksum. A command that carries a sum
// needs storeCommandSum afterwards.
CommandBuffer command(const Bytes& bytes) {
    CommandBuffer c;
    std::copy(bytes.begin(), bytes.end(), c.bytes.begin());
    c.length = bytes.size();
    return c;
}

// Makes a single read, so it returns one report at most, not the whole queue. No report and a
// failed read both come back empty.
Bytes readAll(HidDevice& d) {
    Bytes out(100, 0);
    int n = d.read(out.data(), out.size());
    out.resize(n > 0 ? size_t(n) : 0);
    return out;
}

TEST(SimulatedHid, EachKindShowsItsFamilysInterfaces) {
    ManualClock clock;
    SimulatedHid hid(clock);
    int g = hid.plug(FamilyId::Wireless2G4);
    int k = hid.plug(FamilyId::Wireless4K);
    int a = hid.plug(FamilyId::Wireless4KAlt);
    // The 4K receiver and its Alt variant answer to the same product id, so one enumeration lists
    // both; the instance key in the path tells their interfaces apart.
    auto usages = [](const std::vector<HidDeviceInfo>& list, const std::string& prefixOf) {
        std::vector<std::pair<int, int>> out;
        for (const auto& i : list)
            if (instanceKey(i.path) == prefixOf) out.push_back({i.usagePage, i.usage});
        return out;
    };
    auto g24 = hid.enumerate(0x1D57, 0xFA60);
    auto k4 = hid.enumerate(0x1D57, 0xFA65);
    const std::string gKey = instanceKey(hid.statusInterfaceName(g));
    const std::string kKey = instanceKey(hid.statusInterfaceName(k));
    const std::string aKey = instanceKey(hid.statusInterfaceName(a));
    EXPECT_EQ(usages(g24, gKey),
              (std::vector<std::pair<int, int>>{{0x0001, 0x0002}, {0x000B, 0}, {0x000A, 0}}));
    EXPECT_EQ(usages(k4, kKey),
              (std::vector<std::pair<int, int>>{{0x0001, 0x0002}, {0xFF00, 1}, {0x000A, 0}}));
    EXPECT_EQ(usages(k4, aKey),
              (std::vector<std::pair<int, int>>{{0x0001, 0x0002}, {0xFF01, 2}, {0xFF00, 1}}));
    // The product id separates the families: the 4K receiver must not turn up in the 2.4 GHz list.
    EXPECT_TRUE(usages(g24, kKey).empty());
    EXPECT_NE(gKey, kKey);
    EXPECT_NE(kKey, aKey);
    for (const auto& i : k4) {
        EXPECT_NE(i.path.find("VID_1D57&PID_FA65"), std::string::npos) << i.path;
        EXPECT_TRUE(devnodeFromPath(i.path)) << i.path;
    }
    EXPECT_TRUE(hid.enumerate(0x1D58, 0xFA60).empty());
    EXPECT_FALSE(hid.openPath("no such path"));
}

TEST(SimulatedHid, BatteryReportsComeAboutEverySecond) {
    ManualClock clock;
    SimulatedHid hid(clock);
    int r = hid.plug(FamilyId::Wireless4K);
    hid.mouse().setBattery(55, false);
    auto status = hid.openPath(hid.statusInterfaceName(r));
    ASSERT_TRUE(status);
    // The first report is ready without any wait. Byte 3 is 1 on battery and 2 while charging, and
    // byte 4 is the level: 0x37 is 55.
    EXPECT_EQ(readAll(*status), (Bytes{0x03, 0x91, 0x40, 0x01, 0x37, 0, 0, 0}));
    EXPECT_TRUE(readAll(*status).empty());
    clock.advance(999ms);
    EXPECT_TRUE(readAll(*status).empty());
    clock.advance(1ms);
    // The level is changed after the second has passed, and the report read next already carries
    // it: 0x64 is 100.
    hid.mouse().setBattery(100, true);
    EXPECT_EQ(readAll(*status), (Bytes{0x03, 0x91, 0x40, 0x02, 0x64, 0, 0, 0}));
    hid.setPeriodicReports(false);
    clock.advance(5000ms);
    EXPECT_TRUE(readAll(*status).empty());
    // The configuration interface never carries status reports.
    auto config = hid.openPath(hid.configInterfaceName(r));
    EXPECT_TRUE(readAll(*config).empty());
}

TEST(SimulatedHid, DeviceSideChangesAreReportedOnEveryReceiver) {
    ManualClock clock;
    SimulatedHid hid(clock);
    // Without this, battery reports would mix with the ones compared below.
    hid.setPeriodicReports(false);
    int a = hid.plug(FamilyId::Wireless2G4);
    int b = hid.plug(FamilyId::Wireless4KAlt);
    auto sa = hid.openPath(hid.statusInterfaceName(a));
    auto sb = hid.openPath(hid.statusInterfaceName(b));
    int before = hid.mouse().settings().dpiStage;
    hid.pressDpiButton();
    hid.setPollingCodeOnDevice(0x40);
    hid.setLightingModeOnDevice(5);
    // Unlike the three changes made on the mouse, this report is queued for one receiver only.
    hid.queueStatusReport(a, {0x03, 0x91, 0x60, 0x02, 0x00});
    for (auto* s : {sa.get(), sb.get()}) {
        // The report counts stages from 1 and the settings from 0. With stage 1 before, the press
        // makes it 2 and the report says 3.
        EXPECT_EQ(readAll(*s), (Bytes{0x03, 0x91, 0x10, uint8_t(before + 2), 0, 0, 0, 0}));
        EXPECT_EQ(readAll(*s), (Bytes{0x03, 0x91, 0x20, 0x40, 0, 0, 0, 0}));
        EXPECT_EQ(readAll(*s), (Bytes{0x03, 0x91, 0x70, 0x05, 0, 0, 0, 0}));
    }
    // The queued report keeps its five bytes; it is not padded to eight like the others.
    EXPECT_EQ(readAll(*sa), (Bytes{0x03, 0x91, 0x60, 0x02, 0x00}));
    EXPECT_TRUE(readAll(*sb).empty());
    EXPECT_EQ(hid.mouse().settings().dpiStage, before + 1);
    EXPECT_EQ(hid.mouse().settings().pollingCode, 0x40);
    EXPECT_EQ(hid.mouse().settings().lightingMode, 5);
}

TEST(SimulatedHid, UnplugFailsOpenHandlesAndIsNotified) {
    ManualClock clock;
    SimulatedHid hid(clock);
    SimDeviceNotifications notifications(hid);
    std::vector<DeviceChange> changes;
    ASSERT_TRUE(notifications.start([&](const DeviceChange& c) { changes.push_back(c); }));
    int r = hid.plug(FamilyId::Wireless4K);
    auto names = hid.interfaceNames(r);
    ASSERT_EQ(names.size(), 3u);
    // One change is sent for each interface, in the order of interfaceNames, and the removal
    // follows the same order.
    ASSERT_EQ(changes.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(changes[i].kind, DeviceChange::Kind::Arrival);
        EXPECT_EQ(changes[i].interfaceName, names[i]);
    }
    auto config = hid.openPath(hid.configInterfaceName(r));
    ASSERT_TRUE(config);
    EXPECT_EQ(hid.openHandleCount(), 1);
    EXPECT_TRUE(hid.unplug(FamilyId::Wireless4K));
    ASSERT_EQ(changes.size(), 6u);
    EXPECT_EQ(changes[3].kind, DeviceChange::Kind::Removal);
    EXPECT_EQ(changes[5].interfaceName, names[2]);
    uint8_t frame[65] = {0x04};
    // The handle is still held by the test, but its receiver is gone, so reads and writes on it
    // fail with -1.
    EXPECT_EQ(config->write(frame, 65), -1);
    EXPECT_EQ(config->read(frame, 65), -1);
    EXPECT_FALSE(hid.openPath(names[1]));
    EXPECT_TRUE(hid.enumerate(0x1D57, 0xFA65).empty());
    // Releasing the handle is what finally closes it, even though the receiver was unplugged
    // earlier.
    config.reset();
    EXPECT_EQ(hid.openHandleCount(), 0);
    notifications.stop();
    hid.plug(FamilyId::Wireless2G4);
    // After stop() the new receiver must leave the list at the six changes seen so far.
    EXPECT_EQ(changes.size(), 6u);
    EXPECT_FALSE(hid.unplug(99));
}

TEST(SimulatedHid, HandlesOutliveTheSimulationHarmlessly) {
    ManualClock clock;
    // The handle is declared outside the inner scope so that it outlives the simulation. Its calls
    // must then return -1 and not touch the destroyed object.
    HidHandle kept;
    {
        SimulatedHid hid(clock);
        int r = hid.plug(FamilyId::Wireless2G4);
        kept = hid.openPath(hid.statusInterfaceName(r));
    }
    uint8_t buffer[100];
    EXPECT_EQ(kept->read(buffer, sizeof buffer), -1);
    EXPECT_EQ(kept->sendFeatureReport(buffer, 9), -1);
}

// One mouse behind a 4K and a 2.4 GHz receiver, so a command sent over either link shows up in the
// same settings. Faults are gathered as they are reported, which lets a test compare them with
// hid->faults().
struct MouseFixture : ::testing::Test {
    testing::TempFolder dir;
    ManualClock clock;
    // Created in SetUp because its options need the folder path. It stands before the handles, so
    // they are released first.
    std::unique_ptr<SimulatedHid> hid;
    HidHandle config4K, config2G4, status2G4;
    std::vector<SimFault> faults;

    void SetUp() override {
        SimOptions o;
        o.logPath = dir.path() + "/sim.log";
        o.statePath = dir.path() + "/state.json";
        o.onFault = [this](const SimFault& f) { faults.push_back(f); };
        hid = std::make_unique<SimulatedHid>(clock, o);
        // Leaves only acknowledgements and queued reports on the status interface, so an empty
        // read really means that no answer came.
        hid->setPeriodicReports(false);
        int k = hid->plug(FamilyId::Wireless4K);
        int g = hid->plug(FamilyId::Wireless2G4);
        config4K = hid->openPath(hid->configInterfaceName(k));
        config2G4 = hid->openPath(hid->configInterfaceName(g));
        status2G4 = hid->openPath(hid->statusInterfaceName(g));
    }
    // The 4K link takes output reports. A command too long for one frame becomes several, and they
    // must be written in this order.
    void sendFramed(const CommandBuffer& c) {
        for (const auto& r : reportsForLink(LinkKind::Wireless4K, c))
            config4K->write(r.data(), r.size());
    }
    // The 2.4 GHz link takes feature reports instead; a long block is spread over several of them.
    void sendFeature(const CommandBuffer& c) {
        for (const auto& r : reportsForLink(LinkKind::Wireless2G4, c))
            config2G4->sendFeatureReport(r.data(), r.size());
    }
};

// A full DPI command of 56 bytes, with values chosen so that each field can be recognised in the
// settings afterwards.
CommandBuffer dpiCommand() {
    Bytes b(56, 0);
    b[0] = 0x04;
    b[1] = 0x38;
    b[2] = 0x01;
    b[3] = 2;    // lift-off
    b[4] = 1;    // ripple
    b[5] = 0x83; // stages 1, 2 and 8
    b[6] = 1;    // angle snap
    b[7] = 0;    // motion sync
    // The low bytes of the eight stages start at 8 and the high bytes at 16, and the wire value is
    // one less than the setting: 0x0207 is 519, hence 520. Stages left at zero therefore read as
    // 1.
    b[8] = 0x07; // stage 1: 519 -> dpiValue 520
    b[16] = 0x02;
    b[9] = 15; // stage 2: 15 -> 16
    b[24] = 2; // second stage
    // Three colour bytes for each of eight stages. Stage 8 starts at byte 46 with i = 21, so it
    // gets 121, 122, 123.
    for (int i = 0; i < 24; ++i)
        b[25 + i] = uint8_t(i + 100);
    b[49] = 0x01;
    CommandBuffer c = command(b);
    // Must come last, as it sums bytes 3 to 49 and stores the result in bytes 50 and 51.
    storeCommandSum(c.bytes.data(), 3, 50, 50);
    return c;
}

// Builds a macro block for a button counted from 1; the settings hold it at button - 1. At 111
// bytes it does not fit one report on either receiver, which makes it the test case for split
// commands.
CommandBuffer macroCommand(uint8_t button) {
    CommandBuffer c;
    c.bytes[0] = 0x09;
    c.bytes[1] = 0x6F;
    c.bytes[2] = button;
    c.bytes[3] = 1;
    c.bytes[7] = 3;
    c.bytes[8] = 3;
    const uint8_t pairs[] = {0x0B, 0x04, 0x33, 0x05, 0x02, 0x03};
    std::copy(std::begin(pairs), std::end(pairs), c.bytes.begin() + 9);
    // The sum covers bytes 3 to 108 and fills 109 and 110, the last two of the 111 bytes announced
    // as 0x6F in byte 1.
    storeCommandSum(c.bytes.data(), 3, 109, 109);
    c.length = 111;
    return c;
}

TEST_F(MouseFixture, FramedCommandsChangeTheSettings) {
    sendFramed(dpiCommand());
    auto s = hid->mouse().settings();
    EXPECT_EQ(s.dpiValue[0], 520);
    EXPECT_EQ(s.dpiValue[1], 16);
    EXPECT_EQ(s.dpiValue[2], 1);
    EXPECT_EQ(s.dpiEnabled, (std::array<bool, 8>{true, true, false, false, false, false, false, true}));
    EXPECT_EQ(s.dpiStage, 1);
    EXPECT_EQ(s.dpiColor[7], (SimRgb{121, 122, 123}));
    EXPECT_EQ(s.liftOffDistance, 2);
    EXPECT_EQ(s.rippleControl, 1);
    EXPECT_EQ(s.angleSnap, 1);

    // The value is followed by its inverse, here 0x40 and 0xBF, which together make 0xFF.
    sendFramed(command({0x06, 0x09, 0x01, 0x40, 0xBF, 0, 0, 0, 0}));
    sendFramed(command({0x07, 0x08, 0x01, 0xFE, 0x00, 0xFF, 0x00, 0x00}));
    sendFramed(command({0x0C, 0x0A, 0x01, 0xFE, 0x01, 0xFE, 0, 0, 0, 0}));
    Bytes buttons(59, 0);
    buttons[0] = 0x08;
    buttons[1] = 0x3B;
    buttons[2] = 0x01;
    // Each button takes three bytes from offset 3, so button 18, at index 17, lies in bytes 54 to
    // 56. The middle one stays zero.
    buttons[3 + 3 * 17] = 0x12;
    buttons[5 + 3 * 17] = 18;
    CommandBuffer bc = command(buttons);
    storeCommandSum(bc.bytes.data(), 3, 57, 57);
    sendFramed(bc);
    sendFramed(macroCommand(18));

    // s is a copy made before these commands, so it has to be fetched again.
    s = hid->mouse().settings();
    EXPECT_EQ(s.pollingCode, 0x40);
    EXPECT_EQ(SimulatedMouse::pollingIndexOfCode(s.pollingCode), 6);
    EXPECT_EQ(s.wakeup, 1);
    EXPECT_EQ(s.buttons[17], (std::array<uint8_t, 3>{0x12, 0x00, 18}));
    EXPECT_EQ(s.macros[17].loopCount, 3);
    EXPECT_EQ(s.macros[17].pairCount, 3);
    EXPECT_EQ(s.macros[17].pairs,
              (std::vector<std::array<uint8_t, 2>>{{0x0B, 0x04}, {0x33, 0x05}, {0x02, 0x03}}));
    auto stats = hid->mouse().stats();
    // Six commands were sent; the macro counts once although it takes two reports.
    EXPECT_EQ(stats.acceptedCommands, 6);
    EXPECT_EQ(stats.fullApplyMarkers, 1);
    EXPECT_EQ(stats.rejectedFrames, 0);
}

TEST_F(MouseFixture, FramesFailingAnyCheckAreLoggedAndIgnored) {
    const SimMouseSettings before = hid->mouse().settings();
    // The command starts at byte 3 of the frame and the frame checksum follows it in bytes 12 and
    // 13, which is where the cases below do their damage.
    auto frame = reportsForLink(LinkKind::Wireless4K, command({0x06, 0x09, 0x01, 0x40, 0xBF, 0, 0, 0, 0}))[0];
    struct Case {
        const char* name;
        std::function<void(Bytes&)> spoil;
        size_t length;
    };
    const Case cases[] = {
        {"frame checksum", [](Bytes& f) { f[13] ^= 1; }, 65},
        {"checksum byte order", [](Bytes& f) { std::swap(f[12], f[13]); }, 65},
        {"length byte", [](Bytes& f) { f[1] = 0x0F; }, 65},
        {"written length", [](Bytes&) {}, 64 + 2},
        {"64-byte hid_write", [](Bytes&) {}, 64},
        {"padding after the checksum", [](Bytes& f) { f[40] = 0x01; }, 65},
        {"report id", [](Bytes& f) { f[0] = 0x05; }, 65},
        {"inverse byte",
         [](Bytes& f) {
             // The checksum is worked out again after the inverse is spoiled. Otherwise the frame
             // check would refuse it first and the inverse would go untested.
             f[7] = 0xBE;
             storeCommandSum(f.data(), 0, 12, 12);
         },
         65},
    };
    int rejected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes f = frame;
        c.spoil(f);
        // The buffer must be at least as long as the write: the case of 66 bytes would otherwise
        // read past the 65 of the frame.
        f.resize(std::max(f.size(), c.length));
        config4K->write(f.data(), c.length);
        EXPECT_EQ(hid->mouse().stats().rejectedFrames, ++rejected);
        ASSERT_EQ(faults.size(), size_t(rejected)) << "every refusal is a fault";
        EXPECT_EQ(faults.back().form, SimWriteForm::HidWrite);
        EXPECT_EQ(faults.back().bytes.size(), c.length);
    }
    // These indexes follow the order of the cases above, so a case inserted there shifts them.
    EXPECT_NE(faults[1].reason.find("frame checksum"), std::string::npos) << faults[1].reason;
    EXPECT_NE(faults[4].reason.find("64 bytes, not 65"), std::string::npos) << faults[4].reason;
    EXPECT_NE(faults[5].reason.find("after the frame checksum: byte 40"), std::string::npos)
        << faults[5].reason;
    EXPECT_EQ(hid->mouse().settings(), before);
    // Command checksum inside a valid frame.
    CommandBuffer dpi = dpiCommand();
    // Spoiled before framing, so the frame checksum is computed over the wrong byte and matches;
    // only the check of the command itself can catch it.
    dpi.bytes[51] ^= 0xFF;
    sendFramed(dpi);
    EXPECT_EQ(hid->mouse().settings(), before);
    ASSERT_EQ(faults.size(), std::size(cases) + 1);
    EXPECT_NE(faults.back().reason.find("command 04: command checksum"), std::string::npos)
        << faults.back().reason;
    EXPECT_EQ(hid->faults().size(), faults.size());

    std::string log = readFile(dir.path() + "/sim.log");
    // Refused writes are logged as well, one line for each. The DPI command fits a single frame
    // and adds one.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), std::ptrdiff_t(std::size(cases) + 1));
    // The first line is the first spoiled frame. Its bytes add up to 0x121, but the last checksum
    // byte was flipped from 21 to 20.
    EXPECT_EQ(log.rfind("04 0e 00 06 09 01 40 bf 00 00 00 00 01 20 00 ", 0), 0u) << log.substr(0, 60);
    std::string first = log.substr(0, log.find('\n'));
    // Two digits for each of 65 bytes and a space between them make 194 characters.
    EXPECT_EQ(first.size(), 65u * 3 - 1);
    EXPECT_EQ(hid->receivedReports().size(), std::size(cases) + 1);
}

TEST_F(MouseFixture, FeatureCommandsAreAcknowledgedOnTheStatusInterface) {
    const Bytes ack = {0x03, 0x91, 0x50, 0x00, 0x00, 0, 0, 0};
    sendFeature(command({0x07, 0x08, 0x02, 0xFD, 0x00, 0xFF, 0x00, 0x00}));
    EXPECT_EQ(hid->mouse().settings().wakeup, 2);
    EXPECT_TRUE(readAll(*status2G4).empty()) << "never inside the write";
    // The acknowledgement is due 5 ms after the write: at 4 ms there is none, one more millisecond
    // brings it.
    clock.advance(4ms);
    EXPECT_TRUE(readAll(*status2G4).empty());
    clock.advance(1ms);
    EXPECT_EQ(readAll(*status2G4), ack);

    sendFeature(macroCommand(4));
    EXPECT_EQ(hid->mouse().settings().macros[3].pairCount, 3);
    clock.advance(5ms);
    EXPECT_EQ(readAll(*status2G4), ack) << "one acknowledgement per block, after its last report";
    EXPECT_TRUE(readAll(*status2G4).empty());
    EXPECT_TRUE(faults.empty());

    // Bad command checksum: ignored, no acknowledgement.
    CommandBuffer bad = macroCommand(5);
    // Byte 110 is the low half of the block's own checksum, so the reports arrive in order and the
    // block fails only once it is complete.
    bad.bytes[110] ^= 1;
    sendFeature(bad);
    EXPECT_TRUE(hid->mouse().settings().macros[4].pairs.empty());
    EXPECT_TRUE(readAll(*status2G4).empty());

    // Block reports out of order are not put together.
    auto reports = reportsForLink(LinkKind::Wireless2G4, macroCommand(6));
    config2G4->sendFeatureReport(reports[0].data(), 64);
    config2G4->sendFeatureReport(reports[2].data(), 64);
    config2G4->sendFeatureReport(reports[1].data(), 64);
    EXPECT_TRUE(hid->mouse().settings().macros[5].pairs.empty());
    // Far beyond the 5 ms delay, so an acknowledgement for either refused block would have
    // appeared by now.
    clock.advance(100ms);
    EXPECT_TRUE(readAll(*status2G4).empty());
    // Feature reports on the 4K receiver reach no mouse, and output reports none on the 2.4 GHz one.
    faults.clear();
    auto ordinary =
        reportsForLink(LinkKind::Wireless2G4, command({0x07, 0x08, 0x03, 0xFC, 0x00, 0xFF, 0x00, 0x00}));
    config4K->sendFeatureReport(ordinary[0].data(), ordinary[0].size());
    auto framed =
        reportsForLink(LinkKind::Wireless4K, command({0x07, 0x08, 0x03, 0xFC, 0x00, 0xFF, 0x00, 0x00}));
    config2G4->write(framed[0].data(), framed[0].size());
    // Both misdirected commands asked for 3; the value 2 from the first command shows that neither
    // was taken.
    EXPECT_EQ(hid->mouse().settings().wakeup, 2);
    ASSERT_EQ(faults.size(), 2u);
    EXPECT_NE(faults[0].reason.find("4k receiver takes output reports"), std::string::npos)
        << faults[0].reason;
    EXPECT_NE(faults[1].reason.find("2g4 receiver takes feature reports"), std::string::npos)
        << faults[1].reason;
}

TEST_F(MouseFixture, BluetoothWritesAreCheckedAndTheirFaultsReported) {
    ASSERT_FALSE(hid->plugBleMouse().empty());
    const Bytes wake = {0x07, 0x08, 0x03, 0xFC, 0x00, 0xFF, 0x00, 0x00};
    EXPECT_TRUE(hid->receiveBleCommand(wake.data(), wake.size()));
    EXPECT_EQ(hid->mouse().settings().wakeup, 3);
    EXPECT_TRUE(faults.empty());
    // The value and its inverse are right, 0x04 and 0xFB; only the closing byte, which has to be
    // zero, is wrong.
    const Bytes padded = {0x07, 0x08, 0x04, 0xFB, 0x00, 0xFF, 0x00, 0x01};
    EXPECT_FALSE(hid->receiveBleCommand(padded.data(), padded.size()));
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0].form, SimWriteForm::BleWrite);
    EXPECT_NE(faults[0].reason.find("byte 7 is 01, not 00"), std::string::npos) << faults[0].reason;
    EXPECT_EQ(hid->mouse().settings().wakeup, 3);
}

TEST_F(MouseFixture, AcknowledgementsComeAfterTheirDelayOrNever) {
    const Bytes wake = {0x07, 0x08, 0x01, 0xFE, 0x00, 0xFF, 0x00, 0x00};
    // With 1200 ms of delay, the write at 0 is answered at 1200 and the one at 500 at 1700. The
    // clock is stepped to 1199, 1200 and 1700 to see each edge.
    hid->setAcknowledgeDelay(1200ms);
    config2G4->sendFeatureReport(wake.data(), wake.size());
    clock.advance(500ms);
    config2G4->sendFeatureReport(wake.data(), wake.size());
    clock.advance(699ms);
    EXPECT_TRUE(readAll(*status2G4).empty());
    clock.advance(1ms);
    EXPECT_EQ(readAll(*status2G4), (Bytes{0x03, 0x91, 0x50, 0x00, 0x00, 0, 0, 0}));
    EXPECT_TRUE(readAll(*status2G4).empty()) << "the second one is 500 ms behind";
    clock.advance(500ms);
    EXPECT_EQ(readAll(*status2G4).size(), 8u);

    // No delay value means no acknowledgement at all, while the command itself is still carried
    // out.
    hid->setAcknowledgeDelay(std::nullopt);
    config2G4->sendFeatureReport(wake.data(), wake.size());
    clock.advance(60s);
    EXPECT_TRUE(readAll(*status2G4).empty());
    EXPECT_EQ(hid->mouse().stats().acceptedCommands, 3) << "taken, only not acknowledged";
}

// The device's own tables, byte for byte: what the mouse takes and the first thing it finds wrong.
TEST(SimulatedMouse, TakesExactlyTheWireFormatOfTheDevice) {
    // Adds the bytes from first up to but not including end and returns the high byte first, as
    // the checksums are sent.
    auto sum = [](const Bytes& b, size_t first, size_t end) {
        unsigned v = 0;
        for (size_t i = first; i < end; ++i)
            v += b[i];
        return std::pair<uint8_t, uint8_t>(uint8_t(v >> 8), uint8_t(v));
    };
    // The polling-rate command on the 4K link, as the device documents it.
    Bytes polling = {0x04, 0x0E, 0x00, 0x06, 0x09, 0x01, 0x04, 0xFB, 0x00, 0x00, 0x00, 0x00, 0x01, 0x21};
    polling.resize(65, 0);
    // The lighting command, its command checksum over bytes 3 .. 10, and its frame.
    Bytes lighting = {0x05, 0x0F, 0x01, 0x30, 0x27, 0x58, 10, 20, 30, 4, 6, 0, 0, 0, 0};
    // The bytes add up to 245, so the checksum is 00 F5.
    std::tie(lighting[11], lighting[12]) = sum(lighting, 3, 11);
    Bytes lightingFrame = {0x04, 0x14, 0x00};
    lightingFrame.insert(lightingFrame.end(), lighting.begin(), lighting.end());
    // Three bytes of header, fifteen of command and two of checksum make 20, the 0x14 in the
    // header. The checksum can be filled in only after this resize, and the padding to 65 comes
    // after it.
    lightingFrame.resize(20);
    std::tie(lightingFrame[18], lightingFrame[19]) = sum(lightingFrame, 0, 18);
    lightingFrame.resize(65, 0);

    struct Case {
        const char* name;
        SimWriteForm form;
        Bytes bytes;
        const char* fault; // empty: taken
    };
    // Takes the report by value, so each case spoils its own copy and the originals stay correct.
    auto with = [](Bytes b, size_t at, uint8_t v) {
        b[at] = v;
        return b;
    };
    auto resized = [](Bytes b, size_t n) {
        b.resize(n, 0);
        return b;
    };
    Bytes swapped = polling;
    std::swap(swapped[12], swapped[13]);
    // Thirteen bytes still hold the whole checksum, in bytes 11 and 12; only the two padding bytes
    // are missing, and that alone must be refused.
    Bytes lightingUnpadded = lighting;
    lightingUnpadded.resize(13);
    const Case cases[] = {
        {"polling rate", SimWriteForm::HidWrite, polling, ""},
        {"polling rate on the cable", SimWriteForm::DriverWrite, resized(polling, 64), ""},
        {"lighting", SimWriteForm::HidWrite, lightingFrame, ""},
        {"lighting over 2.4 GHz", SimWriteForm::FeatureReport, lighting, ""},
        {"lighting over Bluetooth LE", SimWriteForm::BleWrite, lighting, ""},
        {"64-byte hid_write", SimWriteForm::HidWrite, resized(polling, 64), "hid_write of 64 bytes, not 65"},
        {"65-byte driver write", SimWriteForm::DriverWrite, polling, "driver write of 65 bytes, not 64"},
        {"checksum low byte first", SimWriteForm::HidWrite, swapped,
         "frame checksum at bytes 12, 13 is 21 01"},
        {"padding after the frame", SimWriteForm::HidWrite, with(polling, 64, 0x01),
         "after the frame checksum: byte 64 is 01"},
        {"padding inside the command", SimWriteForm::FeatureReport, with(lighting, 14, 0x01),
         "after the command checksum: byte 14"},
        {"command cut short", SimWriteForm::FeatureReport, lightingUnpadded,
         "command 05 is 13 bytes, not 15"},
        {"command checksum", SimWriteForm::BleWrite, with(lighting, 12, 0x00),
         "command checksum at bytes 11, 12"},
        {"effect in the low nibble", SimWriteForm::BleWrite,
         [&] {
             // The checksum is renewed after the change to 0x31, so the low nibble is the only
             // thing left to object to.
             Bytes b = with(lighting, 3, 0x31);
             std::tie(b[11], b[12]) = sum(b, 3, 11);
             return b;
         }(),
         "low nibble set"},
        {"wake-up inverse",
         SimWriteForm::BleWrite,
         {0x07, 0x08, 0x01, 0xFF, 0x00, 0xFF, 0x00, 0x00},
         "byte 3 is ff, not fe"},
        {"unknown code", SimWriteForm::BleWrite, {0x0A, 0x08, 0, 0, 0, 0, 0, 0}, "unknown command code 0a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new mouse for each case keeps one fault or half-received block from affecting the
        // next.
        SimulatedMouse mouse;
        const SimReceipt r = mouse.take(c.form, c.bytes.data(), c.bytes.size());
        if (std::string(c.fault).empty()) {
            EXPECT_EQ(r.kind, SimReceipt::Kind::Completed);
            // front() on an empty list would be undefined, but the message is evaluated only when
            // the expectation fails, and then there is a fault.
            EXPECT_TRUE(r.faults.empty()) << r.faults.front().describe();
            continue;
        }
        EXPECT_EQ(r.kind, SimReceipt::Kind::Refused);
        // Checking stops at the first thing wrong, so one refused report gives one fault.
        ASSERT_EQ(r.faults.size(), 1u);
        EXPECT_NE(r.faults[0].reason.find(c.fault), std::string::npos) << r.faults[0].reason;
        EXPECT_EQ(mouse.faults().size(), 1u);
        EXPECT_EQ(mouse.stats().rejectedFrames, 1);
        EXPECT_EQ(mouse.settings(), SimulatedMouse().settings());
    }
}

TEST(SimulatedMouse, BlocksComeWholeAndInOrder) {
    const CommandBuffer block = macroCommand(7);
    const auto chunks = reportsForLink(LinkKind::Wireless4K, block);
    const auto parts = reportsForLink(LinkKind::Wireless2G4, block);
    // The same 111 bytes need two reports on the 4K link and three on the 2.4 GHz link.
    ASSERT_EQ(chunks.size(), 2u);
    ASSERT_EQ(parts.size(), 3u);
    // Returns the outcome of each report in turn, so a test also sees at which one a block is
    // completed or refused.
    auto takeAll = [](SimulatedMouse& m, SimWriteForm form, const std::vector<Bytes>& reports) {
        std::vector<SimReceipt::Kind> kinds;
        for (const auto& r : reports)
            kinds.push_back(m.take(form, r.data(), r.size()).kind);
        return kinds;
    };
    using K = SimReceipt::Kind;
    {
        SimulatedMouse m;
        EXPECT_EQ(takeAll(m, SimWriteForm::HidWrite, chunks), (std::vector<K>{K::Part, K::Completed}));
        EXPECT_EQ(takeAll(m, SimWriteForm::FeatureReport, parts),
                  (std::vector<K>{K::Part, K::Part, K::Completed}));
        EXPECT_EQ(m.settings().macros[6].pairCount, 3);
        EXPECT_TRUE(m.faults().empty());
    }
    {
        // A first chunk left alone is a fault as soon as anything else arrives.
        SimulatedMouse m;
        const Bytes wake = {0x07, 0x08, 0x01, 0xFE, 0x00, 0xFF, 0x00, 0x00};
        const auto wakeFrame = reportsForLink(LinkKind::Wireless4K, command(wake))[0];
        // The wake-up frame is carried out itself, but its arrival gives up the waiting first
        // chunk. The second chunk then has nothing to join, which makes the second fault.
        EXPECT_EQ(takeAll(m, SimWriteForm::HidWrite, {chunks[0], wakeFrame, chunks[1]}),
                  (std::vector<K>{K::Part, K::Completed, K::Refused}));
        ASSERT_EQ(m.faults().size(), 2u);
        EXPECT_NE(m.faults()[0].reason.find("not followed by its second"), std::string::npos);
        EXPECT_NE(m.faults()[1].reason.find("second chunk without its first"), std::string::npos);
        EXPECT_EQ(m.settings().wakeup, 1);
    }
    {
        // The last block report carries 8 data bytes and then only zeros; the area after the
        // 111-byte command is zero in every part.
        SimulatedMouse m;
        std::vector<Bytes> spoiled = parts;
        // Four header bytes and eight data bytes fill 0 to 11, so byte 12 is the first that must
        // be zero.
        spoiled[2][12] = 0x01;
        EXPECT_EQ(takeAll(m, SimWriteForm::FeatureReport, spoiled),
                  (std::vector<K>{K::Part, K::Part, K::Refused}));
        EXPECT_NE(m.faults().back().reason.find("after the block data: byte 12"), std::string::npos)
            << m.faults().back().reason;
        spoiled = parts;
        // The second part's data begins at byte 4 with area byte 63, so area byte 111 sits at 4 +
        // 48 = 52. The fault shows only with the last part, when the area is complete.
        spoiled[1][4 + 111 - 63] = 0x01; // area byte 111
        EXPECT_EQ(takeAll(m, SimWriteForm::FeatureReport, spoiled),
                  (std::vector<K>{K::Part, K::Part, K::Refused}));
        EXPECT_NE(m.faults().back().reason.find("area byte 111"), std::string::npos)
            << m.faults().back().reason;
        EXPECT_TRUE(m.settings().macros[6].pairs.empty());
    }
}

TEST_F(MouseFixture, StateFileFollowsEveryChange) {
    const fs::path state = dir.path() + "/state.json";
    // The file exists before any command is sent, so a reader need not wait for the first change.
    EXPECT_NE(readFile(state).find("\"pollingRate\": 3,"), std::string::npos) << "factory settings at start";
    sendFramed(command({0x06, 0x09, 0x01, 0x01, 0xFE, 0, 0, 0, 0}));
    std::string json = readFile(state);
    EXPECT_NE(json.find("\"pollingCode\": 1,"), std::string::npos) << json;
    EXPECT_NE(json.find("\"pollingRate\": 5,"), std::string::npos);
    hid->setBattery(42, true);
    json = readFile(state);
    EXPECT_NE(json.find("\"batteryLevel\": 42,"), std::string::npos);
    EXPECT_NE(json.find("\"charging\": true"), std::string::npos);
    EXPECT_EQ(json.front(), '{');
    // No temporary file may be left beside the finished one.
    EXPECT_FALSE(fs::exists(dir.path() + "/state.json.tmp"));
}

TEST(SimulatedHid, UnwritableStateAndLogFilesAreHarmless) {
    testing::TempFolder dir;
    // Directories that bear the names of the two files make it impossible to open either for
    // writing.
    fs::create_directories(dir.path() + "/state.json");
    fs::create_directories(dir.path() + "/sim.log");
    ManualClock clock;
    SimOptions o;
    o.logPath = dir.path() + "/sim.log";
    o.statePath = dir.path() + "/state.json";
    SimulatedHid hid(clock, o);
    int r = hid.plug(FamilyId::Wireless4K);
    auto config = hid.openPath(hid.configInterfaceName(r));
    for (const auto& f :
         reportsForLink(LinkKind::Wireless4K, command({0x06, 0x09, 0x01, 0x01, 0xFE, 0, 0, 0, 0})))
        config->write(f.data(), f.size());
    // The command must take effect although neither its log line nor the new state could be
    // written.
    EXPECT_EQ(hid.mouse().settings().pollingCode, 0x01);
    EXPECT_TRUE(fs::is_directory(dir.path() + "/state.json"));
}

TEST(SimulatedMouse, BluetoothCommandsAndDpiButton) {
    SimulatedMouse mouse;
    const Bytes wake = {0x07, 0x08, 0x01, 0xFE, 0x00, 0xFF, 0x00, 0x00};
    EXPECT_TRUE(mouse.receiveCommand(wake.data(), wake.size()));
    // One byte short of the eight that this command needs.
    EXPECT_FALSE(mouse.receiveCommand(wake.data(), 7));
    EXPECT_FALSE(mouse.receiveCommand(nullptr, 8));
    EXPECT_EQ(mouse.settings().wakeup, 1);
    // Stages 1..4 are on from the factory; the button walks them and wraps.
    EXPECT_EQ(mouse.settings().dpiStage, 1);
    // Stages are counted from 0, so the factory stage 1 goes to 2, then 3, and the next press
    // returns to 0, passing over the stages that are off.
    EXPECT_EQ(mouse.pressDpiButton(), 2);
    EXPECT_EQ(mouse.pressDpiButton(), 3);
    EXPECT_EQ(mouse.pressDpiButton(), 0);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(SimulatedMouse::pollingIndexOfCode(SimulatedMouse::pollingCodeOfIndex(i)), i);
    // A code that stands for no polling rate gives -1 and not a nearby index.
    EXPECT_EQ(SimulatedMouse::pollingIndexOfCode(0x03), -1);
    // Arbitrary bytes never crash it.
    Bytes junk(300);
    for (size_t i = 0; i < junk.size(); ++i)
        junk[i] = uint8_t(i * 37 + 11);
    // Lengths run from 0 to 294 in steps of 7 and stay within the buffer. One mouse takes them all
    // in turn, so anything a report leaves behind meets the next one.
    for (size_t n = 0; n <= junk.size(); n += 7) {
        mouse.receiveFramedReport(junk.data(), n);
        mouse.receiveFeatureReport(junk.data(), n);
        mouse.receiveCommand(junk.data(), n);
    }
}

} // namespace
} // namespace velkaro
