// SPDX-License-Identifier: GPL-3.0-or-later
// The program's HidApi over real hidapi and the kernel's hidraw nodes: enumeration and the
// interface names, opening by name, reads, writes and feature reports.

#include "vm_support.h"

#include "platform/hid_path.h"
#include "platform/hidapi_device.h"

#include <hidapi.h>

#include <map>
#include <regex>

namespace velkaro::vm {
namespace {

// Puts a backslash before each character that has a meaning in a regular expression, so that a
// port matches only itself: "usb-0000:00:14.0-3" becomes "usb-0000:00:14\.0-3". Unescaped, its dot
// would match any character.
std::string regexEscaped(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (std::string(".^$|()[]{}*+?\\").find(c) != std::string::npos) out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

// \\?\HID#VID_1D57&PID_FA65&MI_xx&LNX&<device>&<devnode>, upper-case hex.
std::regex interfaceNamePattern(uint16_t productId, const std::string& port) {
    // Four hex digits and the terminator fit with room to spare, since a uint16_t never needs more
    // than four.
    char pid[8];
    std::snprintf(pid, sizeof pid, "%04X", unsigned(productId));
    return std::regex(R"(^\\\\\?\\HID#VID_1D57&PID_)" + std::string(pid) + "&MI_[0-9A-F]{2}&LNX&" +
                      regexEscaped(port) + "&/dev/hidraw[0-9]+$");
}

class BackendTest : public ::testing::Test {
  protected:
    // A fatal failure in SetUp keeps the test body from running, so each test can rely on an
    // initialised backend.
    void SetUp() override { ASSERT_EQ(hid.init(), 0); }
    HidapiBackend hid;
};

// Adds the layout parameter to the same fixture, while BackendTest itself stays usable by the
// plain TEST_F cases.
class BackendLayoutTest : public BackendTest, public ::testing::WithParamInterface<FamilyId> {};

TEST_P(BackendLayoutTest, ListsEveryCollectionUnderTheNameOfItsNode) {
    auto receiver = plugReceiver(GetParam());
    ASSERT_TRUE(receiver);
    const auto& shape = receiverShape(GetParam());
    const std::string configNode = receiver->configInterface().devnode();
    const std::string statusNode = receiver->statusInterface().devnode();

    // hidapi's own list, in its order: the program's must be the same entries under other names.
    std::vector<std::pair<std::string, UsagePairInfo>> raw;
    hid_device_info* list = hid_enumerate(kVendorId, shape.productId);
    for (auto* d = list; d; d = d->next)
        raw.push_back({d->path, {d->usage_page, d->usage}});
    hid_free_enumeration(list);

    auto entries = hid.enumerate(kVendorId, shape.productId);
    // Checked before the loop, which indexes raw by the position in entries.
    ASSERT_EQ(entries.size(), raw.size());
    ASSERT_EQ(entries.size(), shape.configCollections.size() + shape.statusCollections.size());

    const auto pattern = interfaceNamePattern(shape.productId, receiver->port());
    std::map<std::string, std::string> nameOfNode;
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto& e = entries[i];
        SCOPED_TRACE(e.path);
        EXPECT_EQ(e.vendorId, kVendorId);
        EXPECT_EQ(e.productId, shape.productId);
        EXPECT_EQ((UsagePairInfo{e.usagePage, e.usage}), raw[i].second);
        EXPECT_TRUE(std::regex_match(e.path, pattern));
        // The key is the port alone, without the node or interface number, so both nodes of a
        // receiver give the same one.
        EXPECT_EQ(instanceKey(e.path), receiver->port());
        EXPECT_EQ(devnodeFromPath(e.path), raw[i].first);
        // One node, one name, however many collections it lists.
        auto [it, fresh] = nameOfNode.emplace(raw[i].first, e.path);
        // emplace leaves an existing entry untouched, so for a second collection of a node
        // it->second is still the name its first collection had.
        if (!fresh) {
            EXPECT_EQ(it->second, e.path);
        }
    }
    ASSERT_EQ(nameOfNode.size(), 2u);
    EXPECT_NE(nameOfNode[configNode], nameOfNode[statusNode]);
    // The two names must differ so that each opens its own node, yet share a key so that they can
    // be recognised as one receiver.
    EXPECT_EQ(instanceKey(nameOfNode[configNode]), instanceKey(nameOfNode[statusNode]));
}

INSTANTIATE_TEST_SUITE_P(Layouts, BackendLayoutTest,
                         ::testing::Values(FamilyId::Wireless2G4, FamilyId::Wireless4K,
                                           FamilyId::Wireless4KAlt),
                         [](const auto& p) { return std::string(layoutName(p.param)); });

// Both layouts use kProduct4K, so one enumeration lists both receivers and only the port in the
// name tells them apart.
TEST_F(BackendTest, TwoReceiversOfOneProductAreTwoDevices) {
    auto first = plugReceiver(FamilyId::Wireless4K, "usb-0000:00:14.0-3");
    auto second = plugReceiver(FamilyId::Wireless4KAlt, "usb-0000:00:1d.0-1.4");
    ASSERT_TRUE(first && second);

    std::map<std::string, std::string> keyOfNode;
    // Collections of the same node write the same key again, so the map ends with one entry per
    // node: two receivers with two nodes each make four.
    for (const auto& e : hid.enumerate(kVendorId, kProduct4K))
        if (auto node = devnodeFromPath(e.path)) keyOfNode[*node] = instanceKey(e.path);
    ASSERT_EQ(keyOfNode.size(), 4u);
    EXPECT_EQ(keyOfNode[first->configInterface().devnode()], "usb-0000:00:14.0-3");
    EXPECT_EQ(keyOfNode[first->statusInterface().devnode()], "usb-0000:00:14.0-3");
    EXPECT_EQ(keyOfNode[second->configInterface().devnode()], "usb-0000:00:1d.0-1.4");
    EXPECT_EQ(keyOfNode[second->statusInterface().devnode()], "usb-0000:00:1d.0-1.4");
}

// The first match is enough because every collection of a node carries the same name. An unlisted
// node gives an empty string.
std::string nameOf(HidApi& hid, uint16_t productId, const std::string& devnode) {
    for (const auto& e : hid.enumerate(kVendorId, productId))
        if (devnodeFromPath(e.path) == devnode) return e.path;
    return {};
}

TEST_F(BackendTest, WritesGoWholeToTheNodeTheNameNames) {
    auto receiver = plugReceiver(FamilyId::Wireless4K);
    ASSERT_TRUE(receiver);
    std::string name = nameOf(hid, kProduct4K, receiver->configInterface().devnode());
    HidHandle config = hid.openPath(name);
    ASSERT_TRUE(config) << name;

    std::vector<uint8_t> frame(kOutputReportSize, 0);
    frame[0] = 0x04;
    // The bytes count down from 0xFE at index 1, so a lost or moved byte breaks the comparison
    // below.
    for (size_t i = 1; i < frame.size(); ++i)
        frame[i] = uint8_t(0xFF - i);
    EXPECT_EQ(config->write(frame.data(), frame.size()), int(frame.size()));
    ASSERT_TRUE(receiver->configInterface().waitForReports(1, std::chrono::seconds(5)));
    auto got = receiver->configInterface().reports();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], (UhidReport{UhidReport::Kind::Output, frame}));
    // The sibling node must stay untouched: the name has to select one node, not just the
    // receiver.
    EXPECT_TRUE(receiver->statusInterface().reports().empty());
}

TEST_F(BackendTest, FeatureReportsKeepTheirIdAndLength) {
    auto receiver = plugReceiver(FamilyId::Wireless2G4);
    ASSERT_TRUE(receiver);
    HidHandle config = hid.openPath(nameOf(hid, kProduct2G4, receiver->configInterface().devnode()));
    ASSERT_TRUE(config);

    // A bare 8-byte command and a 64-byte block report: the id is the first byte, nothing is padded.
    const std::vector<std::vector<uint8_t>> sent = {
        {0x07, 0x08, 0x01, 0xFE, 0x00, 0xFF, 0x00, 0x00},
        [] {
            // The second byte, 0x40, is 64, the length of the whole report, just as the 0x08 of
            // the short command is its 8 bytes. The 0x5A filler makes a cut or zeroed tail
            // visible.
            std::vector<uint8_t> r(64, 0x5A);
            r[0] = 0x09;
            r[1] = 0x40;
            r[2] = 0x03;
            r[3] = 0x00;
            return r;
        }(),
    };
    for (const auto& r : sent)
        EXPECT_EQ(config->sendFeatureReport(r.data(), r.size()), int(r.size()));
    auto got = receiver->configInterface().reports();
    // The sizes must agree before the loop, which also checks that the reports arrived in the
    // order they were sent.
    ASSERT_EQ(got.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i)
        EXPECT_EQ(got[i], (UhidReport{UhidReport::Kind::Feature, sent[i]}));
}

TEST_F(BackendTest, NonBlockingReadsSeeReportsAndThenTheRemoval) {
    auto receiver = plugReceiver(FamilyId::Wireless4KAlt);
    ASSERT_TRUE(receiver);
    HidHandle status = hid.openPath(nameOf(hid, kProduct4K, receiver->statusInterface().devnode()));
    ASSERT_TRUE(status);
    // Set before the first read, which would otherwise block, as no report has been sent yet.
    ASSERT_EQ(status->setNonblocking(true), 0);

    uint8_t buf[100] = {};
    EXPECT_EQ(status->read(buf, sizeof buf), 0);
    ASSERT_TRUE(receiver->sendStatus(0x10, 0x0003));
    int n = 0;
    ASSERT_TRUE(eventually([&] { return (n = status->read(buf, sizeof buf)) != 0; }));
    EXPECT_EQ(n, int(kStatusReportSize));
    EXPECT_EQ(hex({buf, buf + 5}), "03 91 10 03 00");
    // The queue is empty again: one status gives one report, and 0 means nothing waiting, as
    // distinct from the negative result after the removal.
    EXPECT_EQ(status->read(buf, sizeof buf), 0);

    receiver.reset();
    // Polled because the removal may take a moment to reach the open handle; until then a read may
    // still return 0.
    EXPECT_TRUE(eventually([&] { return status->read(buf, sizeof buf) < 0; }));
}

TEST_F(BackendTest, AWaitingReadWakesForTheReportEndsEmptyAtItsTimeAndFailsWhenTheNodeGoes) {
    auto receiver = plugReceiver(FamilyId::Wireless4K);
    ASSERT_TRUE(receiver);
    HidHandle status = hid.openPath(nameOf(hid, kProduct4K, receiver->statusInterface().devnode()));
    ASSERT_TRUE(status);
    ASSERT_EQ(status->setNonblocking(true), 0) << "a waiting read waits whatever this says";

    uint8_t buf[100] = {};
    // With nothing sent, the wait runs out after 50 ms and reports 0 rather than an error.
    EXPECT_EQ(status->readTimeout(buf, sizeof buf, 50), 0);
    int n = 0;
    // A timeout of -1 waits without limit, so only the report sent below can end this read
    // normally. The thread writes n, which is read only after join.
    std::thread reader([&] { n = status->readTimeout(buf, sizeof buf, -1); });
    ASSERT_TRUE(receiver->sendStatus(0x70, 0x0002));
    reader.join();
    EXPECT_EQ(n, int(kStatusReportSize));
    EXPECT_EQ(hex({buf, buf + 5}), "03 91 70 02 00");

    // A long wait ends with an error, not at its time, when the receiver is unplugged meanwhile.
    reader = std::thread([&] { n = status->readTimeout(buf, sizeof buf, 60000); });
    // Gives the reader time to enter its wait, so that the unplugging interrupts a read already
    // under way.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    receiver.reset();
    reader.join();
    // The 60000 ms limit would have given 0, so -1 shows that the removal ended the wait.
    EXPECT_EQ(n, -1);
}

TEST_F(BackendTest, TheNodeClosesWithTheLastHolderOfItsHandle) {
    auto receiver = plugReceiver(FamilyId::Wireless4K);
    ASSERT_TRUE(receiver);
    std::string name = nameOf(hid, kProduct4K, receiver->configInterface().devnode());
    HidHandle first = hid.openPath(name);
    ASSERT_TRUE(first);
    // Copying the handle shares the open device instead of opening the node again, so the receiver
    // still counts one opening.
    HidHandle copy = first;
    EXPECT_TRUE(eventually([&] { return receiver->configInterface().openCount() == 1; }));
    first.reset();
    // The copy still writes to the open node.
    std::vector<uint8_t> frame(kOutputReportSize, 0);
    frame[0] = 0x04;
    EXPECT_EQ(copy->write(frame.data(), frame.size()), int(frame.size()));
    EXPECT_EQ(receiver->configInterface().openCount(), 1);
    copy.reset();
    // The count is polled because the receiver's side learns of the close from the kernel, not
    // from reset() itself.
    EXPECT_TRUE(eventually([&] { return receiver->configInterface().openCount() == 0; }));
}

TEST_F(BackendTest, OpensNoNameItDidNotList) {
    auto receiver = plugReceiver(FamilyId::Wireless2G4);
    ASSERT_TRUE(receiver);
    std::string name = nameOf(hid, kProduct2G4, receiver->configInterface().devnode());
    ASSERT_FALSE(name.empty());
    EXPECT_TRUE(hid.openPath(name));
    // The name has the right form but ends in a node that isn't a hidraw one and that enumerate
    // never returned, so openPath must give an empty handle.
    EXPECT_FALSE(hid.openPath("\\\\?\\HID#VID_1D57&PID_FA60&MI_00&LNX&usb-0000:00:14.0-2&/dev/sda"));
}

} // namespace
} // namespace velkaro::vm
