// SPDX-License-Identifier: GPL-3.0-or-later
// The receivers as plain hidapi sees them: these hold the fixture itself to what the program's
// tests assume (the usage pairs per node, report ids and lengths through the kernel unchanged).

#include "vm_support.h"

#include <hidapi.h>

#include <algorithm>
#include <map>

namespace velkaro::vm {
namespace {

// One usage pair as hidapi lists it. Entries of one node share the path and differ in their usage,
// so a path alone doesn't identify an entry.
struct Entry {
    std::string path;
    UsagePairInfo usage;
};

// The strings are copied out before the list is freed, because each d->path belongs to the list.
// With nothing plugged in hid_enumerate gives null, the loop doesn't run and the result is empty.
std::vector<Entry> enumerateRaw(uint16_t productId) {
    std::vector<Entry> out;
    hid_device_info* list = hid_enumerate(kVendorId, productId);
    for (auto* d = list; d; d = d->next)
        out.push_back({d->path, {d->usage_page, d->usage}});
    hid_free_enumeration(list);
    return out;
}

class FixtureTest : public ::testing::TestWithParam<FamilyId> {
  protected:
    void SetUp() override { ASSERT_EQ(hid_init(), 0); }
};

TEST_P(FixtureTest, HidapiListsEachCollectionOfEachNode) {
    auto receiver = plugReceiver(GetParam());
    ASSERT_TRUE(receiver);
    const auto& shape = receiverShape(GetParam());

    // Each vector keeps hidapi's order, so the comparisons with the shape below check the order of
    // the collections as well as their values.
    std::map<std::string, std::vector<UsagePairInfo>> byNode;
    for (const auto& e : enumerateRaw(shape.productId))
        byNode[e.path].push_back(e.usage);

    // Exactly two nodes also means that no other receiver of this product is plugged in; one more
    // would add its own nodes here.
    ASSERT_EQ(byNode.size(), 2u);
    EXPECT_EQ(byNode[receiver->configInterface().devnode()], shape.configCollections);
    EXPECT_EQ(byNode[receiver->statusInterface().devnode()], shape.statusCollections);
}

TEST(FixtureRaw, OutputReportArrivesWhole) {
    ASSERT_EQ(hid_init(), 0);
    auto receiver = plugReceiver(FamilyId::Wireless4K);
    ASSERT_TRUE(receiver);
    hid_device* dev = hid_open_path(receiver->configInterface().devnode().c_str());
    ASSERT_NE(dev, nullptr);

    std::vector<uint8_t> report(kOutputReportSize, 0);
    report[0] = 0x04;
    // Neighbouring bytes differ by 7 (0x07, 0x0E, 0x15 and so on, modulo 256), so a dropped or
    // shifted byte shows up in the comparison.
    for (size_t i = 1; i < report.size(); ++i)
        report[i] = uint8_t(i * 7);
    EXPECT_EQ(hid_write(dev, report.data(), report.size()), int(report.size()));
    // A successful hid_write doesn't mean that the receiver's side has recorded the report yet,
    // hence the wait before reading it back.
    ASSERT_TRUE(receiver->configInterface().waitForReports(1, std::chrono::seconds(5)));
    auto got = receiver->configInterface().reports();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, UhidReport::Kind::Output);
    EXPECT_EQ(hex(got[0].bytes), hex(report));
    hid_close(dev);
}

TEST(FixtureRaw, FeatureReportArrivesWithItsLengthAndIsAcknowledged) {
    ASSERT_EQ(hid_init(), 0);
    auto receiver = plugReceiver(FamilyId::Wireless2G4);
    ASSERT_TRUE(receiver);
    hid_device* config = hid_open_path(receiver->configInterface().devnode().c_str());
    hid_device* status = hid_open_path(receiver->statusInterface().devnode().c_str());
    ASSERT_NE(config, nullptr);
    ASSERT_NE(status, nullptr);
    ASSERT_EQ(hid_set_nonblocking(status, 1), 0);

    // The polling-rate command as the mouse takes it: code, length, 01, c, NOT c, zeros.
    const std::vector<uint8_t> command = {0x06, 0x09, 0x01, 0x04, 0xFB, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(hid_send_feature_report(config, command.data(), command.size()), int(command.size()));
    // No wait here, unlike the output report: the kernel holds a feature report's sender until the
    // device side has answered.
    auto got = receiver->configInterface().reports();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, UhidReport::Kind::Feature);
    EXPECT_EQ(hex(got[0].bytes), hex(command));
    EXPECT_EQ(receiver->mouse().settings().pollingCode, 0x04);

    uint8_t buf[100] = {};
    int n = 0;
    // Any non-zero result ends the polling, so a read error (-1) stops it too and then fails the
    // length check instead of using up the timeout.
    ASSERT_TRUE(eventually([&] { return (n = hid_read(status, buf, sizeof buf)) != 0; }));
    ASSERT_EQ(n, int(kStatusReportSize));
    EXPECT_EQ(hex({buf, buf + 5}), "03 91 50 00 00");
    hid_close(config);
    hid_close(status);
}

TEST(FixtureRaw, StatusReportsReachANonBlockingReader) {
    ASSERT_EQ(hid_init(), 0);
    auto receiver = plugReceiver(FamilyId::Wireless4KAlt);
    ASSERT_TRUE(receiver);
    hid_device* status = hid_open_path(receiver->statusInterface().devnode().c_str());
    ASSERT_NE(status, nullptr);
    ASSERT_EQ(hid_set_nonblocking(status, 1), 0);

    uint8_t buf[100] = {};
    // Nothing is queued yet, so the report read below can only be the one sent next.
    EXPECT_EQ(hid_read(status, buf, sizeof buf), 0);
    ASSERT_TRUE(receiver->sendStatus(0x40, 0x3701));
    int n = 0;
    ASSERT_TRUE(eventually([&] { return (n = hid_read(status, buf, sizeof buf)) != 0; }));
    ASSERT_EQ(n, int(kStatusReportSize));
    // The second argument travels low byte first: 0x3701 arrives as 01 37, after the 0x40.
    EXPECT_EQ(hex({buf, buf + 6}), "03 91 40 01 37 00");
    hid_close(status);
}

INSTANTIATE_TEST_SUITE_P(Layouts, FixtureTest,
                         ::testing::Values(FamilyId::Wireless2G4, FamilyId::Wireless4K,
                                           FamilyId::Wireless4KAlt),
                         [](const auto& p) { return std::string(layoutName(p.param)); });

} // namespace
} // namespace velkaro::vm
