// SPDX-License-Identifier: GPL-3.0-or-later
#include "link_test_support.h"

#include "common/debug_capture.h"
#include "links/device_family.h"
#include "links/exit_flag.h"
#include "platform/hidapi_device.h"
#include "platform/window_messages.h"
#include "support/recording_ui_sink.h"

#include <gtest/gtest.h>

namespace velkaro {
namespace {

using test::Bytes;
using test::RecordingDecoder;
using test::ScriptedHidApi;

// Drives one receiver family through scripted HID devices and checks what it publishes. A test
// registers interfaces by path, product id and usage pair, opens the family, queues raw input
// reports on the status interface and polls its slot by hand. The first report decides whether the
// slot belongs to the mouse; from then on reports keep the link online and reach the decoder.
// Outcomes are read from the shared LinkState flags and handles, the recorded UI batches and the
// decoder's log. Later tests cover failed opens, interface removal and the threaded reader.
const std::string kConfig2G4 = "\\\\?\\HID#VID_1D57&PID_FA60&MI_01&LNX&usb-1&/dev/hidraw1";
const std::string kStatus2G4 = "\\\\?\\HID#VID_1D57&PID_FA60&MI_02&LNX&usb-1&/dev/hidraw2";

// Marked report used for recognition: id 0x03, then 0x91. The decoder receives the four bytes
// after the id as two little-endian words, so 91 40 becomes 0x4091 and 01 37 becomes 0x3701.
const Bytes kBattery = {0x03, 0x91, 0x40, 0x01, 0x37};

// The family is built on references to the four doubles above it. Being declared last, it is
// destroyed first, so it goes away while they still exist; keep that order when adding members.
struct FamilyFixture : ::testing::Test {
    ScriptedHidApi hid;
    LinkState links;
    RecordingUiSink ui;
    RecordingDecoder decoder;
    std::unique_ptr<DeviceFamily> family;

    // Uses polled status reading, so no report is consumed until the test calls pollStatusSlot()
    // and the checks after it need no waiting. A second call replaces the previous family with a
    // fresh one.
    void open(FamilyId id) {
        family = std::make_unique<DeviceFamily>(id, hid, links, ui, decoder, StatusReading::Polled);
        family->openFamily();
    }
    // For product FA60 the usage pair 000B/0000 lands in a configuration slot and 000A/0000 in a
    // status slot. The default paths share the piece "usb-1", which is what pairs them.
    void add2G4Pair(const std::string& config = kConfig2G4, const std::string& status = kStatus2G4) {
        hid.add(config, 0xFA60, 0x000B, 0x0000);
        hid.add(status, 0xFA60, 0x000A, 0x0000);
    }
};

TEST_F(FamilyFixture, FirstMarkedReportRecognisesTheMouseAndTakesTheLinkOnline) {
    add2G4Pair();
    // Same receiver and product id, but the usage pair 0001/0002 fits neither role, so both counts
    // below stay at 1.
    hid.add("\\\\?\\HID#VID_1D57&PID_FA60&MI_00&LNX&usb-1&/dev/hidraw0", 0xFA60, 0x0001, 0x0002);
    open(FamilyId::Wireless2G4);
    ASSERT_EQ(family->configCount(), 1);
    ASSERT_EQ(family->statusCount(), 1);
    // A blocking status handle would stall a poll with no report waiting, where pollStatusSlot()
    // has to return false.
    EXPECT_TRUE(hid.device(kStatus2G4)->nonblocking);

    hid.device(kStatus2G4)->queue(kBattery);
    ASSERT_TRUE(family->pollStatusSlot(0));

    // Slot states seen in these tests: 1 once recognised as the mouse, -1 once rejected.
    EXPECT_EQ(family->slotState(0), 1);
    EXPECT_EQ(links.online2G4.load(), 1);
    EXPECT_TRUE(links.anyLinkOnline());
    // Recognition publishes both handles of the pair, so code holding just the LinkState can reach
    // the device. The configuration handle comes from the paired slot, not from the one that
    // delivered the report.
    EXPECT_EQ(links.configHandle2G4.load(), hid.device(kConfig2G4));
    EXPECT_EQ(links.statusHandle2G4.load(), hid.device(kStatus2G4));
    EXPECT_EQ(family->activeDevice().path, kConfig2G4);
    EXPECT_EQ(family->configSlot(0).statusHandle, hid.device(kStatus2G4));

    auto batches = ui.batches();
    ASSERT_EQ(batches.size(), 1u) << "one batch per report";
    // Order matters in this comparison. The closing show of "option_device_2" repeats the opening
    // one: the first comes with going online, the last with the handling of a marked report, as
    // the shorter batch further down shows.
    EXPECT_EQ(batches[0], (std::vector<UiEffect>{UiEffect::show("option_device_2"),
                                                 UiEffect::startTimer(TIMER_LINK_2G4_TIMEOUT, 6000),
                                                 UiEffect::show("ms_2_wireless"), UiEffect::linkPanelRules(),
                                                 UiEffect::message(WM_LINK_STATE_CHANGED),
                                                 UiEffect::show("option_device_2")}));
    EXPECT_EQ(decoder.words(),
              (std::vector<RecordingDecoder::Words>{{LinkKind::Wireless2G4, 0x4091, 0x3701}}));

    // Staying online restarts the silence timer without announcing the link again.
    ui.clear();
    // The link is already online, so the panel rules, the indicator and WM_LINK_STATE_CHANGED are
    // left out. The 6000 timer is still restarted; otherwise a mouse that keeps reporting would
    // time out.
    hid.device(kStatus2G4)->queue(kBattery);
    family->pollStatusSlot(0);
    EXPECT_EQ(ui.batches(),
              (std::vector<std::vector<UiEffect>>{
                  {UiEffect::startTimer(TIMER_LINK_2G4_TIMEOUT, 6000), UiEffect::show("option_device_2")}}));
}

TEST_F(FamilyFixture, OnlyTheFirstReportRecognises) {
    add2G4Pair();
    open(FamilyId::Wireless2G4);
    // The second byte is 0x00 instead of 0x91, so this report settles the slot as "not the mouse".
    // The valid one queued behind it comes too late and isn't even decoded.
    hid.device(kStatus2G4)->queue({0x03, 0x00, 0x40, 0x01, 0x37});
    hid.device(kStatus2G4)->queue(kBattery);
    family->pollStatusSlot(0);
    family->pollStatusSlot(0);
    EXPECT_EQ(family->slotState(0), -1);
    // Seen and recognised are separate facts: the slot has had its first report, and its state is
    // -1. The seen mark is what stops the second report from being judged again.
    EXPECT_TRUE(family->slotSeen(0));
    EXPECT_EQ(links.online2G4.load(), 0);
    EXPECT_FALSE(links.configHandle2G4.load());
    EXPECT_TRUE(decoder.words().empty());
    EXPECT_TRUE(ui.batches().empty());

    // A new opening starts recognition over.
    family->openFamily();
    // The device is looked up again because the family has just reopened its interfaces.
    // Recognition is back at its start, so this report counts as a first one.
    hid.device(kStatus2G4)->queue(kBattery);
    family->pollStatusSlot(0);
    EXPECT_EQ(family->slotState(0), 1);
    EXPECT_EQ(links.online2G4.load(), 1);
}

TEST_F(FamilyFixture, ReportsAfterRecognitionAreFilteredByTheirFirstTwoBytes) {
    add2G4Pair();
    open(FamilyId::Wireless2G4);
    auto status = hid.device(kStatus2G4);
    status->queue(kBattery);
    family->pollStatusSlot(0);
    // Clears just the flag; the slot remains recognised. The reports below therefore test the
    // filter after recognition and not recognition itself.
    links.online2G4 = 0; // the silence timer took it offline
    ui.clear();

    status->queue({0x05, 0x91, 0x40, 0x01, 0x37}); // other report id: dropped
    status->queue({0x03, 0x22, 0x40, 0x01, 0x37}); // unmarked: decoded, no link effects
    family->pollStatusSlot(0);
    family->pollStatusSlot(0);
    // The two polls above used up the two queued reports, the dropped one included, so a report
    // with a foreign id still costs one poll.
    EXPECT_FALSE(family->pollStatusSlot(0)) << "nothing waiting";
    EXPECT_EQ(links.online2G4.load(), 0);
    EXPECT_TRUE(ui.batches().empty());
    auto words = decoder.words();
    // One entry from the recognition report and one from the unmarked report. The report with id
    // 0x05 left none.
    ASSERT_EQ(words.size(), 2u);
    // 22 40 read little-endian gives 0x4022. Decoding goes ahead without the 0x91 mark; the mark
    // governs the online flag, the timer and the UI effects.
    EXPECT_EQ(words[1], (RecordingDecoder::Words{LinkKind::Wireless2G4, 0x4022, 0x3701}));

    // An offline family comes back with the next marked report.
    status->queue(kBattery);
    family->pollStatusSlot(0);
    EXPECT_EQ(links.online2G4.load(), 1);
    EXPECT_EQ(ui.batches().size(), 1u);
}

// The pairing key is the fifth non-empty piece of the path split at '&', compared without regard
// to case. "A&&B&C&D&dev1&x" splits into A, B, C, D, dev1, x, so its key is "dev1". A path with
// fewer than five pieces has an empty key, and two empty keys count as equal.
TEST_F(FamilyFixture, PairingByInstanceKey) {
    struct Case {
        const char* name;
        std::string config;
        std::string status;
        bool paired;
    };
    const Case cases[] = {
        {"same device", "A&B&C&D&dev1&x", "A&B&C&E&dev1&y", true},
        {"letter case differs", "A&B&C&D&USB-Dev1&x", "A&B&C&E&usb-dev1&y", true},
        {"separators repeat", "A&&B&C&D&dev1&x", "&A&B&C&&D&dev1&y", true},
        {"different device", "A&B&C&D&dev1&x", "A&B&C&D&dev2&x", false},
        {"both too short: empty keys pair", "A&B&C&D", "W&X", true},
        {"one too short", "A&B&C&D", "A&B&C&D&dev1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Devices of the previous case must go, or they would fill slot 0 ahead of the new ones.
        hid = ScriptedHidApi();
        // The flag outlives the family. Left at 1 by a paired case, it would fail the next
        // unpaired one, which expects 0.
        links.online2G4 = 0;
        hid.add(c.config, 0xFA60, 0x000B, 0x0000);
        hid.add(c.status, 0xFA60, 0x000A, 0x0000);
        open(FamilyId::Wireless2G4);
        hid.device(c.status)->queue(kBattery);
        family->pollStatusSlot(0);
        // The report carries the mark in each case, so the result depends on pairing alone: a
        // marked report without a matching configuration interface still rejects the slot.
        EXPECT_EQ(family->slotState(0), c.paired ? 1 : -1);
        EXPECT_EQ(links.online2G4.load(), c.paired ? 1 : 0);
        EXPECT_EQ(bool(family->configSlot(0).statusHandle), c.paired);
    }
}

TEST_F(FamilyFixture, SecondReceiverPairsWithItsOwnConfigurationInterface) {
    add2G4Pair();
    const std::string config2 = "\\\\?\\HID#VID_1D57&PID_FA60&MI_01&LNX&usb-2&/dev/hidraw5";
    const std::string status2 = "\\\\?\\HID#VID_1D57&PID_FA60&MI_02&LNX&usb-2&/dev/hidraw6";
    add2G4Pair(config2, status2);
    open(FamilyId::Wireless2G4);
    // A two-byte report is enough to reject a slot, since the verdict rests on the first two
    // bytes.
    hid.device(kStatus2G4)->queue({0x03, 0x00}); // the first receiver's device is not the mouse
    hid.device(status2)->queue(kBattery);
    family->pollStatusSlot(0);
    family->pollStatusSlot(1);
    EXPECT_EQ(family->slotState(0), -1);
    EXPECT_EQ(family->slotState(1), 1);
    EXPECT_EQ(links.configHandle2G4.load(), hid.device(config2));
    // The index is that of the configuration slot. The second receiver was added second, so it
    // sits at 1, and the rejection of slot 0 doesn't shift it.
    EXPECT_EQ(family->activeDevice().index, 1);
}

TEST_F(FamilyFixture, FailedOpensAndSurplusInterfacesUseNoSlot) {
    hid.add("A&B&C&D&broken&1", 0xFA60, 0x000B, 0x0000);
    hid.failing["A&B&C&D&broken&1"] = true;
    // With the broken one, 23 interfaces match. The failed open takes no slot, so dev0 to dev19
    // fill indices 0 to 19, and dev20 and dev21 find no room.
    for (int i = 0; i < 22; ++i)
        hid.add("A&B&C&D&dev" + std::to_string(i) + "&c", 0xFA60, 0x000B, 0x0000);
    open(FamilyId::Wireless2G4);
    EXPECT_EQ(family->configCount(), 20);
    EXPECT_EQ(family->configSlot(0).path, "A&B&C&D&dev0&c");
    EXPECT_EQ(family->configSlot(19).index, 19);
    EXPECT_FALSE(hid.devices.count("A&B&C&D&dev21&c")) << "extra interfaces are not even opened";
    EXPECT_EQ(family->statusCount(), 0);
    // No status interface was added, so slot 0 doesn't exist; polling it reports "nothing read"
    // rather than failing.
    EXPECT_FALSE(family->pollStatusSlot(0));
}

TEST_F(FamilyFixture, AFailedOpenLeavesADebugLineWithItsCause) {
    add2G4Pair();
    hid.failing[kConfig2G4] = true;
    // The capture has to exist before open(), because the line is written while the interfaces are
    // being opened.
    testing::DebugCapture log;
    open(FamilyId::Wireless2G4);
    EXPECT_EQ(family->configCount(), 0);
    EXPECT_EQ(log.find({"cannot open the configuration interface", kConfig2G4, "Permission denied"}),
              "cannot open the configuration interface " + kConfig2G4 + ": Permission denied");
}

TEST_F(FamilyFixture, NodesRefusedToTheUserAreNamedUntilTheyOpenOrGo) {
    add2G4Pair();
    hid.add("\\\\?\\HID#VID_1D57&PID_FA60&MI_03&LNX&usb-1&/dev/hidraw3", 0xFA60, 0x000B, 0x0000);
    hid.denied[kConfig2G4] = true;
    hid.denied[kStatus2G4] = true;
    // This node fails without being marked as denied, so it must stay out of the list below.
    // deniedNodes() is for nodes the user has no right to open, not for failures in general.
    hid.failing["\\\\?\\HID#VID_1D57&PID_FA60&MI_03&LNX&usb-1&/dev/hidraw3"] = true; // another failure
    open(FamilyId::Wireless2G4);
    EXPECT_EQ(family->configCount(), 0);
    // Names are given as the bare node, the last piece of the interface path, and cover
    // configuration and status interfaces alike.
    EXPECT_EQ(family->deniedNodes(), (std::vector<std::string>{"/dev/hidraw1", "/dev/hidraw2"}));
    // The receiver goes: nothing is refused any longer.
    family->removeInterface(kConfig2G4);
    EXPECT_EQ(family->deniedNodes(), (std::vector<std::string>{"/dev/hidraw2"}));
    // The rule installed, the next open takes the nodes.
    hid.denied.clear();
    family->openFamily();
    EXPECT_TRUE(family->deniedNodes().empty());
    // The count is 1 and not 2 because hidraw3 is still set to fail.
    EXPECT_EQ(family->configCount(), 1);
}

// The real hidapi tells why a node cannot be opened; a name that is no hidraw node is refused
// before hidapi sees it.
TEST(HidapiOpenErrors, TheReasonOfAFailedOpenIsKept) {
    HidapiBackend hid;
    EXPECT_EQ(hid.openPath("/dev/hidraw987654"), nullptr);
    // Searched for as a part, since hidapi may put its own words around the system's message. The
    // refusal below is compared whole.
    EXPECT_NE(hid.openError().find("No such file or directory"), std::string::npos) << hid.openError();
    EXPECT_EQ(hid.openPath("/tmp/not-a-node"), nullptr);
    EXPECT_EQ(hid.openError(), "names no hidraw node");
}

// The FA65 receiver exists in two layouts told apart by usage pair. In this one FF01/0002 is the
// configuration interface and FF00/0001 the status interface.
TEST_F(FamilyFixture, AlternativeFamilyGetsTheReportBytes) {
    const std::string config = "\\\\?\\HID#VID_1D57&PID_FA65&MI_01&LNX&usb-3&/dev/hidraw7";
    const std::string status = "\\\\?\\HID#VID_1D57&PID_FA65&MI_02&LNX&usb-3&/dev/hidraw8";
    hid.add(config, 0xFA65, 0xFF01, 0x0002);
    hid.add(status, 0xFA65, 0xFF00, 0x0001);
    open(FamilyId::Wireless4KAlt);
    hid.device(status)->queue({0x03, 0x91, 0x10, 0x03, 0x00, 0x09});
    family->pollStatusSlot(0);
    EXPECT_EQ(links.online4KAlt.load(), 1);
    EXPECT_EQ(links.configHandle4KAlt.load(), hid.device(config));
    auto bytes = decoder.bytes();
    ASSERT_EQ(bytes.size(), 1u);
    // Six bytes were queued, yet the decoder gets a buffer of the full read length with the rest
    // zeroed. The seventh byte checked below is the first of that padding.
    ASSERT_EQ(bytes[0].size(), kStatusReadLength);
    EXPECT_EQ(Bytes(bytes[0].begin(), bytes[0].begin() + 7),
              (Bytes{0x03, 0x91, 0x10, 0x03, 0x00, 0x09, 0x00}));
    EXPECT_TRUE(decoder.words().empty());
    auto batches = ui.batches();
    ASSERT_EQ(batches.size(), 1u);
    // Same positions as in the 2.4G batch: the silence timer at 1, the indicator at 2. This layout
    // has a timer of its own but shares the indicator with the other 4K layout.
    EXPECT_EQ(batches[0][1], UiEffect::startTimer(TIMER_LINK_4K_ALT_TIMEOUT, 6000));
    EXPECT_EQ(batches[0][2], UiEffect::show("ms_2_wireless_4k"));
}

TEST_F(FamilyFixture, RemovalOfTheActiveInterfaceTakesTheLinkOffline) {
    add2G4Pair();
    open(FamilyId::Wireless2G4);
    hid.device(kStatus2G4)->queue(kBattery);
    family->pollStatusSlot(0);
    ASSERT_EQ(links.online2G4.load(), 1);
    ui.clear();

    // Lower-case vendor id: the test is case-sensitive, nothing happens.
    std::string lower = kConfig2G4;
    // Vendor and product parts must match in exact case, unlike the device part, which is tried in
    // upper case further down.
    lower.replace(lower.find("VID_1D57"), 8, "vid_1d57");
    family->removeInterface(lower);
    EXPECT_EQ(links.online2G4.load(), 1);
    EXPECT_FALSE(family->activeDevice().empty());
    // The other family's product id does nothing either.
    std::string other = kConfig2G4;
    other.replace(other.find("PID_FA60"), 8, "PID_FA65");
    family->removeInterface(other);
    EXPECT_EQ(links.online2G4.load(), 1);

    // Removing the status interface empties its slot, which stops polling, but going offline is
    // tied to the active configuration interface.
    family->removeInterface(kStatus2G4);
    EXPECT_TRUE(family->statusSlot(0).empty());
    EXPECT_EQ(links.online2G4.load(), 1) << "the status interface alone is not the active device";
    EXPECT_FALSE(family->pollStatusSlot(0));

    std::string upperLetters = kConfig2G4; // same name, different case in the device part
    upperLetters.replace(upperLetters.find("usb-1"), 5, "USB-1");
    family->removeInterface(upperLetters);
    EXPECT_TRUE(family->activeDevice().empty());
    EXPECT_EQ(links.online2G4.load(), 0);
    EXPECT_FALSE(links.anyLinkOnline());
    // This is the sole batch since the clear, which also shows that the two ignored names and the
    // status removal sent nothing to the UI.
    EXPECT_EQ(ui.batches(), (std::vector<std::vector<UiEffect>>{{UiEffect::hide("ms_2_wireless"),
                                                                 UiEffect::linkPanelRules(),
                                                                 UiEffect::message(WM_LINK_STATE_CHANGED)}}));
    EXPECT_EQ(links.configHandle2G4.load(), hid.device(kConfig2G4)) << "published handles stay";
    EXPECT_EQ(family->configCount(), 1) << "configuration slots wait for the next opening";
}

TEST_F(FamilyFixture, RemovalWhileOfflineChangesNoFlag) {
    add2G4Pair();
    open(FamilyId::Wireless2G4);
    hid.device(kStatus2G4)->queue(kBattery);
    family->pollStatusSlot(0);
    // Stands for the silence timer having run out before the receiver is pulled. The active device
    // must still be forgotten, but a link already offline isn't announced as lost again.
    links.online2G4 = 0;
    ui.clear();
    family->removeInterface(kConfig2G4);
    EXPECT_TRUE(family->activeDevice().empty());
    EXPECT_TRUE(ui.batches().empty());
}

TEST_F(FamilyFixture, RemovalKeepsThe4KIndicatorWhileTheOtherLayoutIsOnline) {
    // The first layout of FA65 uses FF00/0001 for configuration and 000A/0000 for status.
    const std::string config = "\\\\?\\HID#VID_1D57&PID_FA65&MI_01&LNX&usb-4&/dev/hidraw4";
    const std::string status = "\\\\?\\HID#VID_1D57&PID_FA65&MI_02&LNX&usb-4&/dev/hidraw5";
    hid.add(config, 0xFA65, 0xFF00, 0x0001);
    hid.add(status, 0xFA65, 0x000A, 0x0000);
    open(FamilyId::Wireless4K);
    hid.device(status)->queue(kBattery);
    family->pollStatusSlot(0);
    ASSERT_EQ(links.online4K.load(), 1);
    links.online4KAlt = 1; // a second receiver of the other layout
    ui.clear();

    family->removeInterface(config);
    EXPECT_EQ(links.online4K.load(), 0);
    EXPECT_EQ(links.online4KAlt.load(), 1);
    // Compared with the 2.4G removal, the hide effect is missing; the panel rules and the message
    // are still sent because this link did change.
    EXPECT_EQ(ui.batches(), (std::vector<std::vector<UiEffect>>{
                                {UiEffect::linkPanelRules(), UiEffect::message(WM_LINK_STATE_CHANGED)}}))
        << "\"ms_2_wireless_4k\" stands for both layouts";
}

// Both 4K families look at the same product id, and FF00/0001 means configuration to one and
// status to the other. One physical interface is therefore held by two families, and a removal has
// to be passed on to both.
TEST_F(FamilyFixture, DeviceFamiliesClearBothLayoutsOnA4KRemoval) {
    const std::string config = "\\\\?\\HID#VID_1D57&PID_FA65&MI_01&LNX&usb-3&/dev/hidraw7";
    const std::string status = "\\\\?\\HID#VID_1D57&PID_FA65&MI_02&LNX&usb-3&/dev/hidraw8";
    hid.add(config, 0xFA65, 0xFF01, 0x0002);
    hid.add(status, 0xFA65, 0xFF00, 0x0001);
    DeviceFamilies families(hid, links, ui, decoder, StatusReading::Polled);
    families.openAll();
    EXPECT_EQ(families.family(FamilyId::Wireless4K).configCount(), 1) << "FF00/1 configures the first layout";
    EXPECT_EQ(families.family(FamilyId::Wireless4K).statusCount(), 0);
    // Fed to the status interface of the second layout. The first layout has no status slot here,
    // so it can't come online from this report.
    hid.device(status)->queue(kBattery);
    families.family(FamilyId::Wireless4KAlt).pollStatusSlot(0);
    ASSERT_EQ(links.online4KAlt.load(), 1);
    families.removeInterface(config);
    EXPECT_EQ(links.online4KAlt.load(), 0);
}

TEST_F(FamilyFixture, ReadersEndOnTheExitFlag) {
    add2G4Pair();
    // With the reading mode left at its default, opening starts a reader thread for the status
    // interface.
    family = std::make_unique<DeviceFamily>(FamilyId::Wireless2G4, hid, links, ui, decoder);
    // Set before opening so that the reader finds the flag on its first check; set afterwards, a
    // read could slip in and break the zero-read check at the end.
    exitFlag = 1;
    family->openFamily();
    // The reader may have ended by now, so this count includes finished readers until
    // stopReaders() clears them. runningReaders() is the one that drops by itself.
    EXPECT_EQ(family->readerCount(), 1);
    // Bounded wait for the reader to notice the flag on its own.
    for (int i = 0; i < 2000 && family->runningReaders() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(family->runningReaders(), 0);
    // The flag is shared by the whole process; left set, it would end the readers of tests that
    // run later.
    exitFlag = 0;
    family->stopReaders();
    EXPECT_EQ(family->readerCount(), 0);
    EXPECT_EQ(hid.device(kStatus2G4)->reads, 0) << "no read once the exit flag is set";
}

} // namespace
} // namespace velkaro
