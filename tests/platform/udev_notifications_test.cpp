// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/udev_notifications.h"

#include <gtest/gtest.h>

#include <random>

namespace velkaro {
namespace {

// Checks how raw kernel uevent bytes become device changes. The parser is tested first on
// NUL-separated messages built here. The fixture then feeds such messages to a notification
// object, which asks a callback for the name of a new node and keeps it in a shared table, so that
// a later removal can still be reported by name. The last test starts real sources and is skipped
// where none can start.
std::string message(std::initializer_list<std::string> parts) {
    std::string out;
    for (const auto& p : parts) {
        out += p;
        out.push_back('\0');
    }
    return out;
}

const std::string kDevpath =
    "/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.1/0003:1D57:FA60.0007/hidraw/hidraw3";
const std::string kName = "\\\\?\\HID#VID_1D57&PID_FA60&MI_01&LNX&usb-0000:00:14.0-2&/dev/hidraw3";

// The defaults describe one valid hidraw node, so a test can spoil a single field and know that
// this field caused the refusal. The header and the key lines carry the same action and path.
std::string kernelMessage(const std::string& action, const std::string& devpath = kDevpath,
                          const std::string& subsystem = "hidraw", const std::string& devname = "hidraw3") {
    return message({action + "@" + devpath, "ACTION=" + action, "DEVPATH=" + devpath,
                    "SUBSYSTEM=" + subsystem, "MAJOR=241", "MINOR=3", "DEVNAME=" + devname, "SEQNUM=4711"});
}

TEST(ParseKernelUevent, ReadsTheFieldsOfAKernelMessage) {
    const std::string m = kernelMessage("add");
    const auto e = parseKernelUevent(m.data(), m.size());
    ASSERT_TRUE(e);
    EXPECT_EQ(e->action, "add");
    EXPECT_EQ(e->devpath, kDevpath);
    EXPECT_EQ(e->subsystem, "hidraw");
    EXPECT_EQ(e->devname, "hidraw3");

    // Without its key lines the header still gives action and path; a missing final NUL is fine.
    const std::string bare = "remove@/devices/x/hidraw/hidraw9";
    const auto b = parseKernelUevent(bare.data(), bare.size());
    ASSERT_TRUE(b);
    EXPECT_EQ(b->action, "remove");
    EXPECT_EQ(b->devpath, "/devices/x/hidraw/hidraw9");
}

TEST(ParseKernelUevent, RefusesWhatIsNoKernelMessage) {
    // None of the three has a header with text before an @: the first two lack the sign, the last
    // has an empty action.
    const std::string daemon = message({"libudev", "ACTION=add"});
    const std::string noAt = message({"add /devices/x", "ACTION=add"});
    const std::string atFirst = message({"@/devices/x"});
    for (const std::string& m : {daemon, noAt, atFirst})
        EXPECT_FALSE(parseKernelUevent(m.data(), m.size())) << m;
    EXPECT_FALSE(parseKernelUevent(nullptr, 0));
}

TEST(ParseKernelUevent, AnyBytesAreSafe) {
    std::mt19937 random(7);
    for (int i = 0; i < 2000; ++i) {
        // Lengths run from 0 to 299, and the letters are separators, NUL and pieces of a key, so
        // many messages come close to the real form.
        std::string m(size_t(random() % 300), '\0');
        for (char& c : m)
            c = "@=\0a/ACTION"[random() % 11];
        // Under the sanitizers this also shows no read past the buffer.
        if (const auto e = parseKernelUevent(m.data(), m.size())) {
            EXPECT_FALSE(e->action.empty());
            EXPECT_FALSE(e->devpath.empty());
        }
    }
}

// Fed by hand, as dispatch() feeds it from the kernel socket; no socket is opened.
struct UdevFixture : ::testing::Test {
    HidNodeNames names;
    // Holds on to the table above, so names must be declared first to be constructed first.
    UdevNotifications notifications{UdevNotifications::Source::Kernel, names};
    std::vector<DeviceChange> changes;
    std::vector<std::string> askedFor;
    // What the naming callback answers; resetting it plays a node that sysfs cannot name.
    std::optional<std::string> nextName = kName;

    void SetUp() override {
        notifications.setListener([this](const DeviceChange& c) { changes.push_back(c); });
        notifications.setNameOfNewNode([this](const std::string& syspath) {
            askedFor.push_back(syspath);
            return nextName;
        });
    }
    void feed(const std::string& m) { notifications.handleKernelMessage(m.data(), m.size()); }
};

TEST_F(UdevFixture, AdditionIsNamedFromSysfsAndRemovalCarriesTheSameName) {
    feed(kernelMessage("add"));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].kind, DeviceChange::Kind::Arrival);
    EXPECT_EQ(changes[0].interfaceName, kName);
    // The kernel's path has no mount point, so the lookup must be asked with /sys put in front.
    EXPECT_EQ(askedFor, std::vector<std::string>{"/sys" + kDevpath});
    EXPECT_EQ(names.nameOf("/dev/hidraw3"), kName);

    // At removal sysfs has nothing left to say; the kept name is used.
    nextName.reset();
    // Had the removal asked the callback again, it would have got no name, so the expected name
    // can come only from the table.
    feed(kernelMessage("remove"));
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[1].kind, DeviceChange::Kind::Removal);
    EXPECT_EQ(changes[1].interfaceName, kName);
    EXPECT_FALSE(names.nameOf("/dev/hidraw3"));
    // The first removal also took the node out of the table, which leaves this one without a name
    // to report.
    feed(kernelMessage("remove")); // a second removal of the node is no news
    EXPECT_EQ(changes.size(), 2u);
}

TEST_F(UdevFixture, NodesSeenBeforeAreRemovedByTheirKnownName) {
    // The table is filled directly here, without an arrival event, as for a node that was present
    // before listening began.
    names.remember("/dev/hidraw5", "\\\\?\\HID#VID_1D57&PID_FA65&MI_00&LNX&1-3&/dev/hidraw5");
    feed(kernelMessage("remove", "/devices/x/hidraw/hidraw5", "hidraw", "hidraw5"));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].interfaceName, "\\\\?\\HID#VID_1D57&PID_FA65&MI_00&LNX&1-3&/dev/hidraw5");
}

TEST_F(UdevFixture, OtherEventsAreIgnored) {
    feed(kernelMessage("add", kDevpath, "usb"));                                     // not a hidraw node
    feed(kernelMessage("change"));                                                   // neither add nor remove
    feed(kernelMessage("add", "/devices/../../etc/hidraw/hidraw3"));                 // points outside sysfs
    feed(kernelMessage("add", "/sys/devices/x/hidraw/hidraw3"));                     // not a kernel DEVPATH
    feed(kernelMessage("add", kDevpath, "hidraw", "../sda"));                        // not a node under /dev
    feed(kernelMessage("remove", "/devices/x/hidraw/hidraw8", "hidraw", "hidraw8")); // never seen
    nextName.reset();
    feed(kernelMessage("add")); // no HID parent: nothing to name
    EXPECT_TRUE(changes.empty());
    // Just the last event got as far as the naming callback; the others were turned away before
    // it.
    EXPECT_EQ(askedFor.size(), 1u);
}

TEST(UdevNotifications, StartsAndDispatchesWithNothingWaiting) {
    HidNodeNames names;
    int started = 0;
    for (auto source : {UdevNotifications::Source::Automatic, UdevNotifications::Source::Kernel}) {
        UdevNotifications n(source, names);
        int seen = 0;
        // A source that cannot start here is passed over, and the test is skipped only when both
        // fail.
        if (!n.start([&](const DeviceChange&) { ++seen; })) continue;
        ++started;
        EXPECT_GE(n.fd(), 0);
        n.dispatch(); // non-blocking: returns at once
        n.stop();
        EXPECT_EQ(n.fd(), -1);
        // With the descriptor gone, a dispatch must still return and report nothing.
        n.dispatch();
        EXPECT_EQ(seen, 0);
    }
    if (started == 0) GTEST_SKIP() << "no netlink socket in this environment";
}

} // namespace
} // namespace velkaro
