// SPDX-License-Identifier: GPL-3.0-or-later
// The device families over real hidapi: opening, pairing of a receiver's two interfaces by the
// device part of their names, recognition by the first status report on a real reader thread,
// the handles published for sending, and removal.

#include "vm_support.h"

#include "links/device_family.h"
#include "platform/hid_path.h"
#include "platform/hidapi_device.h"
#include "platform/window_messages.h"
#include "support/recording_ui_sink.h"

#include <algorithm>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velkaro::vm {
namespace {

// Runs DeviceFamily against virtual receivers, from plugging in and recognition to reopening and
// removal. Each FamilyCase row holds pointers to the LinkState members its family publishes, so
// one test body serves every row. openAndRecognise is the common start: it opens the family, sends
// one status report and waits until the link is online. From then on reader threads change the
// state, so tests poll with eventually() where a result arrives in its own time. The plain tests
// at the end set up their own objects for cases with two layouts, two receivers or refused nodes.
struct FamilyCase {
    const char* name;
    FamilyId family;
    LinkKind link;
    std::atomic<int32_t> LinkState::*online;
    PublishedHandle LinkState::*configHandle;
    PublishedHandle LinkState::*statusHandle;
    int silenceTimer;
    const char* indicator;
    bool bytesDecoder;
};

// The member pointers are applied to each test's own LinkState. Both 4K rows share an indicator,
// and only the last family hands its decoder raw bytes. RemovalTest picks rows 0 and 1 by index,
// so a new order changes what it covers.
const FamilyCase kFamilies[] = {
    {"2g4", FamilyId::Wireless2G4, LinkKind::Wireless2G4, &LinkState::online2G4, &LinkState::configHandle2G4,
     &LinkState::statusHandle2G4, 528, "ms_2_wireless", false},
    {"4k", FamilyId::Wireless4K, LinkKind::Wireless4K, &LinkState::online4K, &LinkState::configHandle4K,
     &LinkState::statusHandle4K, 532, "ms_2_wireless_4k", false},
    {"4kalt", FamilyId::Wireless4KAlt, LinkKind::Wireless4KAlt, &LinkState::online4KAlt,
     &LinkState::configHandle4KAlt, &LinkState::statusHandle4KAlt, 533, "ms_2_wireless_4k", true},
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failures instead of
// the struct's raw bytes.
void PrintTo(const FamilyCase& c, std::ostream* os) {
    *os << c.name;
}

bool hasEffect(const RecordingUiSink& ui, const UiEffect& wanted) {
    auto all = ui.effects();
    return std::find(all.begin(), all.end(), wanted) != all.end();
}

class FamilyTest : public ::testing::TestWithParam<FamilyCase> {
  protected:
    // A fatal failure here keeps the test body from running without hidapi.
    void SetUp() override { ASSERT_EQ(hid.init(), 0); }

    // The family opened on a freshly plugged receiver and the mouse recognised by a battery report.
    void openAndRecognise(DeviceFamily& family, UhidReceiver& receiver) {
        const FamilyCase& c = GetParam();
        family.openFamily();
        ASSERT_EQ(family.configCount(), 1);
        ASSERT_EQ(family.statusCount(), 1);
        EXPECT_EQ(family.readerCount(), 1);
        // Opening alone must not publish a handle; that waits for the mouse's first report.
        EXPECT_FALSE((links.*c.configHandle).load());
        ASSERT_TRUE(receiver.sendStatus(0x40, 0x3701));
        ASSERT_TRUE(eventually([&] { return (links.*c.online).load() == 1; })) << "never recognised";
    }

    // Each test passes these to a local DeviceFamily, which is destroyed before the fixture and so
    // never outlives them.
    HidapiBackend hid;
    LinkState links;
    RecordingUiSink ui;
    RecordingHandler handler;
};

TEST_P(FamilyTest, PairsTheInterfacesOfItsReceiverAndRecognisesTheMouse) {
    const FamilyCase& c = GetParam();
    auto receiver = plugReceiver(c.family);
    ASSERT_TRUE(receiver);
    DeviceFamily family(c.family, hid, links, ui, handler);
    openAndRecognise(family, *receiver);

    DeviceSlot config = family.configSlot(0);
    DeviceSlot status = family.statusSlot(0);
    EXPECT_EQ(devnodeFromPath(config.path), receiver->configInterface().devnode());
    EXPECT_EQ(devnodeFromPath(status.path), receiver->statusInterface().devnode());
    EXPECT_EQ(config.instanceKey, receiver->port());
    EXPECT_EQ(status.instanceKey, receiver->port());
    // 1 stands for a recognised slot; a slot opened but not yet heard from is at -1, as the
    // reopening test checks.
    EXPECT_EQ(family.slotState(0), 1);
    EXPECT_EQ(family.activeDevice().path, config.path);
    EXPECT_EQ((links.*c.configHandle).load(), config.handle);
    EXPECT_EQ((links.*c.statusHandle).load(), status.statusHandle);
    EXPECT_TRUE(hasEffect(ui, UiEffect::startTimer(c.silenceTimer, 6000)));
    EXPECT_TRUE(hasEffect(ui, UiEffect::show(c.indicator)));
    EXPECT_TRUE(hasEffect(ui, UiEffect::message(WM_LINK_STATE_CHANGED)));

    // The report reached the family's decoder in the family's form.
    if (c.bytesDecoder) {
        // Waited for separately, because online turning 1 does not show that the decoder has been
        // called. The report sent as 0x40, 0x3701 arrives as 03 91 40 01 37, with the value's low
        // byte first.
        ASSERT_TRUE(eventually([&] { return !handler.bytes().empty(); }));
        auto bytes = handler.bytes()[0];
        EXPECT_EQ(handler.bytesLinks()[0], c.link);
        ASSERT_EQ(bytes.size(), kStatusReadLength);
        EXPECT_EQ(hex({bytes.begin(), bytes.begin() + 5}), "03 91 40 01 37");
    } else {
        ASSERT_TRUE(eventually([&] { return !handler.words().empty(); }));
        auto w = handler.words()[0];
        EXPECT_EQ(w.link, c.link);
        // The same report as little-endian words: bytes 91 40 give 0x4091 and bytes 01 37 give
        // 0x3701.
        EXPECT_EQ(w.code, 0x4091);
        EXPECT_EQ(w.value, 0x3701);
    }

    // The published configuration handle is this receiver's configuration node.
    HidHandle handle = (links.*c.configHandle).load();
    ASSERT_TRUE(handle);
    // The 2.4 GHz family sends feature reports of the command's own length; the 4K families write
    // output reports of the full kOutputReportSize with the report id in byte 0. Both calls return
    // the number of bytes sent.
    if (c.family == FamilyId::Wireless2G4) {
        const std::vector<uint8_t> wake = {0x07, 0x08, 0x01, 0xFE, 0x00, 0xFF, 0x00, 0x00};
        EXPECT_EQ(handle->sendFeatureReport(wake.data(), wake.size()), int(wake.size()));
    } else {
        std::vector<uint8_t> frame(kOutputReportSize, 0);
        frame[0] = 0x04;
        EXPECT_EQ(handle->write(frame.data(), frame.size()), int(frame.size()));
    }
    EXPECT_TRUE(receiver->configInterface().waitForReports(1, std::chrono::seconds(5)));
}

TEST_P(FamilyTest, LaterReportsKeepReachingTheDecoder) {
    const FamilyCase& c = GetParam();
    auto receiver = plugReceiver(c.family);
    ASSERT_TRUE(receiver);
    DeviceFamily family(c.family, hid, links, ui, handler);
    openAndRecognise(family, *receiver);

    // The recognition report is entry 0 in the handler, so these two must be entries 1 and 2, in
    // the order sent. 0x10 with 0x0003 becomes 03 91 10 03 00 as bytes, or code 0x1091 and value
    // 0x0003 as words.
    ASSERT_TRUE(receiver->sendStatus(0x10, 0x0003));
    ASSERT_TRUE(receiver->sendStatus(0x70, 0x0005));
    if (c.bytesDecoder) {
        ASSERT_TRUE(eventually([&] { return handler.bytes().size() >= 3; }));
        auto all = handler.bytes();
        EXPECT_EQ(hex({all[1].begin(), all[1].begin() + 5}), "03 91 10 03 00");
        EXPECT_EQ(hex({all[2].begin(), all[2].begin() + 5}), "03 91 70 05 00");
    } else {
        ASSERT_TRUE(eventually([&] { return handler.words().size() >= 3; }));
        auto all = handler.words();
        EXPECT_EQ(all[1].code, 0x1091);
        EXPECT_EQ(all[1].value, 0x0003);
        EXPECT_EQ(all[2].code, 0x7091);
        EXPECT_EQ(all[2].value, 0x0005);
    }
}

TEST_P(FamilyTest, ReopeningFindsTheReceiverAgainWithOneReader) {
    const FamilyCase& c = GetParam();
    auto receiver = plugReceiver(c.family);
    ASSERT_TRUE(receiver);
    DeviceFamily family(c.family, hid, links, ui, handler);
    openAndRecognise(family, *receiver);

    // Unplugged and plugged in again: new nodes, and recognition starts over.
    receiver.reset();
    receiver = plugReceiver(c.family);
    ASSERT_TRUE(receiver);
    // Opened twice on purpose: the second call must add neither a reader nor a slot for a receiver
    // already open.
    family.openFamily();
    family.openFamily();
    EXPECT_EQ(family.readerCount(), 1);
    ASSERT_EQ(family.configCount(), 1);
    EXPECT_EQ(devnodeFromPath(family.configSlot(0).path), receiver->configInterface().devnode());
    EXPECT_EQ(family.slotState(0), -1);
    ASSERT_TRUE(receiver->sendStatus(0x40, 0x3701));
    // Polls the slot, just seen at -1, since the first recognition had already set online to 1.
    // The published handle must then be the new slot's, not the one from before the unplugging.
    ASSERT_TRUE(eventually([&] { return family.slotState(0) == 1; }));
    EXPECT_EQ((links.*c.configHandle).load(), family.configSlot(0).handle);
}

TEST_P(FamilyTest, ReadersBlockedInTheKernelEndOnStopAndOnRemoval) {
    const FamilyCase& c = GetParam();
    auto receiver = plugReceiver(c.family);
    ASSERT_TRUE(receiver);
    DeviceFamily family(c.family, hid, links, ui, handler);
    openAndRecognise(family, *receiver);
    // hidapi cannot be woken: a stop waits out the reader's bounded read.
    family.stopReaders();
    // Checked without polling: stopReaders must not return before its readers have ended.
    EXPECT_EQ(family.readerCount(), 0);
    EXPECT_EQ(family.runningReaders(), 0);

    family.openFamily();
    ASSERT_TRUE(receiver->sendStatus(0x40, 0x3701));
    ASSERT_TRUE(eventually([&] { return family.slotState(0) == 1; }));
    // Copied while the slot still exists, because the name is needed after the node has gone. Here
    // the reader must end without stopReaders, in its own time, hence the polling below.
    const std::string statusPath = family.statusSlot(0).path;
    receiver.reset();
    family.removeInterface(statusPath);
    EXPECT_TRUE(eventually([&] { return family.runningReaders() == 0; })) << "the reader outlived its node";
    family.stopReaders();
}

// Takes the whole table, so a new row is tested without further changes. Its name becomes part of
// the test name and must be unique, with letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Families, FamilyTest, ::testing::ValuesIn(kFamilies),
                         [](const auto& p) { return std::string(p.param.name); });

// Removal applies to the 2.4 GHz and the first 4K family.
class RemovalTest : public FamilyTest {};

TEST_P(RemovalTest, RemovingTheActiveInterfaceTakesTheLinkOffline) {
    const FamilyCase& c = GetParam();
    auto receiver = plugReceiver(c.family);
    ASSERT_TRUE(receiver);
    DeviceFamily family(c.family, hid, links, ui, handler);
    openAndRecognise(family, *receiver);
    const std::string configPath = family.configSlot(0).path;
    const std::string statusPath = family.statusSlot(0).path;

    // The vendor test is case-sensitive: a lower-case name is someone else's.
    std::string lower = configPath;
    // Swaps 8 characters for 8, so the name differs from the real one in case alone. If the
    // upper-case text were absent, find() would give npos and replace() would throw, failing the
    // test.
    lower.replace(lower.find("VID_1D57"), 8, "vid_1d57");
    family.removeInterface(lower);
    EXPECT_EQ((links.*c.online).load(), 1);

    // Recognition has already posted WM_LINK_STATE_CHANGED; clearing makes sure the one found
    // below comes from the removal.
    ui.clear();
    family.removeInterface(statusPath);
    // Losing the status interface empties its slot but leaves the link online. Only removal of the
    // configuration interface, which is the active device, takes the link down.
    EXPECT_TRUE(family.statusSlot(0).empty());
    EXPECT_EQ((links.*c.online).load(), 1);
    family.removeInterface(configPath);
    EXPECT_EQ((links.*c.online).load(), 0);
    EXPECT_TRUE(family.activeDevice().empty());
    EXPECT_TRUE(hasEffect(ui, UiEffect::hide(c.indicator)));
    EXPECT_TRUE(hasEffect(ui, UiEffect::message(WM_LINK_STATE_CHANGED)));
}

INSTANTIATE_TEST_SUITE_P(Families, RemovalTest, ::testing::Values(kFamilies[0], kFamilies[1]),
                         [](const auto& p) { return std::string(p.param.name); });

// The two 4K layouts enumerate the same product and share the pair 0xFF00/0x0001: each family
// must take only its own receiver.
TEST(FourKLayouts, EachFamilyTakesOnlyItsOwnLayout) {
    HidapiBackend hid;
    ASSERT_EQ(hid.init(), 0);
    LinkState links;
    RecordingUiSink ui;
    RecordingHandler handler;
    // Both families share one LinkState and live through both rounds, so each meets its own layout
    // and the other's.
    DeviceFamily first(FamilyId::Wireless4K, hid, links, ui, handler);
    DeviceFamily second(FamilyId::Wireless4KAlt, hid, links, ui, handler);

    for (auto layout : {FamilyId::Wireless4K, FamilyId::Wireless4KAlt}) {
        SCOPED_TRACE(layoutName(layout));
        // The previous round left one flag at 1. Without the reset, a family that wrongly stayed
        // online would spoil the check of the other flag.
        links.online4K = 0;
        links.online4KAlt = 0;
        auto receiver = plugReceiver(layout);
        ASSERT_TRUE(receiver);
        first.openFamily();
        second.openFamily();
        bool isFirst = layout == FamilyId::Wireless4K;
        auto& mine = isFirst ? links.online4K : links.online4KAlt;
        auto& other = isFirst ? links.online4KAlt : links.online4K;
        // The other family sees the shared collection only, so it pairs nothing.
        DeviceFamily& otherFamily = isFirst ? second : first;
        EXPECT_EQ(otherFamily.configCount() + otherFamily.statusCount(), 1);

        ASSERT_TRUE(receiver->sendStatus(0x40, 0x3701));
        ASSERT_TRUE(eventually([&] { return mine.load() == 1; }));
        // That something does not happen cannot be polled for. A second report and a pause of 100
        // ms give the other family's reader a chance to claim the mouse wrongly before its flag is
        // checked.
        ASSERT_TRUE(receiver->sendStatus(0x40, 0x3701));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(other.load(), 0);
        first.stopReaders();
        second.stopReaders();
    }
}

// Two receivers of one family: the device part of the names keeps their interfaces apart, so the
// handles published are those of the receiver whose mouse answered, whichever is listed first.
TEST(TwoReceivers, TheMouseIsFoundOnTheReceiverItAnswersOn) {
    HidapiBackend hid;
    ASSERT_EQ(hid.init(), 0);
    auto a = plugReceiver(FamilyId::Wireless2G4, "usb-0000:00:14.0-2");
    auto b = plugReceiver(FamilyId::Wireless2G4, "usb-0000:00:14.0-5");
    ASSERT_TRUE(a && b);

    // Each receiver answers in one round, so whichever is enumerated first, one round has the
    // mouse on the second. The LinkState is new each time, so the first round's online flag cannot
    // satisfy the second.
    for (UhidReceiver* answering : {a.get(), b.get()}) {
        SCOPED_TRACE(answering->port());
        UhidReceiver* silent = answering == a.get() ? b.get() : a.get();
        LinkState links;
        RecordingUiSink ui;
        RecordingHandler handler;
        DeviceFamily family(FamilyId::Wireless2G4, hid, links, ui, handler);
        family.openFamily();
        // Both receivers get slots and a reader, as nothing tells them apart until one of them
        // reports.
        ASSERT_EQ(family.configCount(), 2);
        ASSERT_EQ(family.statusCount(), 2);
        EXPECT_EQ(family.readerCount(), 2);

        ASSERT_TRUE(answering->sendStatus(0x40, 0x3701));
        ASSERT_TRUE(eventually([&] { return links.online2G4.load() == 1; }));
        EXPECT_EQ(devnodeFromPath(family.activeDevice().path), answering->configInterface().devnode());

        const std::vector<uint8_t> wake = {0x07, 0x08, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00};
        HidHandle config = links.configHandle2G4.load();
        ASSERT_TRUE(config);
        // Cleared just before sending, so the counts below concern this one report and not the
        // previous round.
        answering->configInterface().clearReports();
        silent->configInterface().clearReports();
        EXPECT_EQ(config->sendFeatureReport(wake.data(), wake.size()), int(wake.size()));
        EXPECT_EQ(answering->configInterface().reports().size(), 1u);
        EXPECT_TRUE(silent->configInterface().reports().empty());
        family.stopReaders();
    }
}

// Without the udev rule a receiver's nodes are root's alone: the desktop user's open is refused,
// and the family names the refused nodes (what the page and velkaro-cli tell), not "no receiver".
TEST(RefusedNodes, AUserOtherThanRootIsToldTheNodesAreThereButRefused) {
    auto receiver = plugReceiver(FamilyId::Wireless4K);
    ASSERT_TRUE(receiver);
    const std::string config = receiver->configInterface().devnode();
    const std::string status = receiver->statusInterface().devnode();
    ASSERT_EQ(::chmod(config.c_str(), 0600), 0);
    ASSERT_EQ(::chmod(status.c_str(), 0600), 0);
    // Giving up root cannot be undone within a process, and the parent still needs it for the last
    // check, so a child does the user's part.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The group goes first, because after setuid the process may no longer change it. Every way
    // out of this block is _exit, so the child never returns into GoogleTest or runs the exit
    // handlers it inherited.
    if (child == 0) {
        // The child reports by its exit code only: gtest's output is the parent's.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(10);
        HidapiBackend hid;
        if (hid.init() != 0) ::_exit(11);
        std::string name;
        for (const auto& e : hid.enumerate(kVendorId, kProduct4K))
            if (devnodeFromPath(e.path) == config) name = e.path;
        if (name.empty()) ::_exit(12); // listed: sysfs is readable by everyone
        if (hid.openPath(name)) ::_exit(13);
        if (!hid.openDenied()) ::_exit(14);
        LinkState links;
        RecordingUiSink ui;
        RecordingHandler handler;
        DeviceFamily family(FamilyId::Wireless4K, hid, links, ui, handler, StatusReading::Polled);
        family.openFamily();
        if (family.configCount() != 0) ::_exit(15);
        std::vector<std::string> denied = family.deniedNodes();
        // Sorted on both sides: the two nodes must both be named, in whatever order.
        std::sort(denied.begin(), denied.end());
        std::vector<std::string> expected = {config, status};
        std::sort(expected.begin(), expected.end());
        ::_exit(denied == expected ? 0 : 16);
    }
    int result = 0;
    ASSERT_EQ(::waitpid(child, &result, 0), child);
    // A child killed by a signal has no exit code, so this must hold before WEXITSTATUS means
    // anything.
    ASSERT_TRUE(WIFEXITED(result));
    EXPECT_EQ(WEXITSTATUS(result), 0) << "10 no user, 11 no hidapi, 12 not listed, 13 opened, 14 not told as "
                                         "refused, 15 took a slot, 16 not the refused nodes";
    // Root may still: the node is there.
    HidapiBackend root;
    // With the mode still 0600, root's success shows that the refusal came from access rights and
    // not from a dead node.
    ASSERT_EQ(root.init(), 0);
    for (const auto& e : root.enumerate(kVendorId, kProduct4K)) {
        if (devnodeFromPath(e.path) == config) {
            EXPECT_TRUE(root.openPath(e.path));
        }
    }
}

} // namespace
} // namespace velkaro::vm
