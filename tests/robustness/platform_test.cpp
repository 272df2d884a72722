// SPDX-License-Identifier: GPL-3.0-or-later
// Interface names and paths, and kernel uevents, built from and fed with hostile strings.

#include "robustness_support.h"

#include "platform/hid_path.h"
#include "platform/udev_notifications.h"

#include <optional>

namespace velkaro::robustness {
namespace {

// Feeds generated strings to the HID path helpers and to the kernel uevent parser, and checks what
// they return or pass on. The path tests build a path from known parts, or from random text plus a
// chosen tail, and compare the extracted key or node with those parts. The uevent tests assemble
// NUL-separated messages, which either go straight to the parser or pass through a recorder that
// notes the path sent for naming and the change sent to the listener. Each test seeds its own
// generator, so its inputs depend on no other test.
std::string randomText(Random& random, size_t maxLength, const std::string& alphabet) {
    std::string out(random.between(0, maxLength), ' ');
    for (char& c : out)
        c = random.chance(10) ? char(random.byte()) : alphabet[random.between(0, alphabet.size() - 1)];
    return out;
}

TEST(HidPathRobustness, TheInstanceKeyIsTheFifthFieldHoweverTheSeparatorsRun) {
    Random random(0x9a701);
    for (int i = 0; i < 3000; ++i) {
        std::vector<std::string> fields(random.between(0, 8));
        for (std::string& f : fields) {
            // One character in ten is an arbitrary byte, so '&' can turn up although the alphabet
            // lacks it. It is removed, and an emptied field becomes "x", because otherwise two
            // separator runs would merge and shift the field count.
            f = randomText(random, 6, "abcXYZ019#\\?_/");
            f.erase(std::remove(f.begin(), f.end(), '&'), f.end());
            if (f.empty()) f = "x";
        }
        std::string path(random.between(0, 2), '&');
        for (size_t k = 0; k < fields.size(); ++k) {
            path += fields[k];
            // Between fields a run of one to three separators counts as one, and the last field
            // may have none after it. So "&&a&b&&&c&d&e&" has five fields and its key is "e".
            path += std::string(k + 1 < fields.size() ? random.between(1, 3) : random.between(0, 2), '&');
        }
        // With fewer than five fields the expected key is the empty string, also for a path of
        // separators alone.
        ASSERT_EQ(instanceKey(path), fields.size() >= 5 ? fields[4] : std::string()) << path;
    }
}

TEST(HidPathRobustness, InterfacesOfOneDevicePairAndNameTheirNodeWhateverTheDeviceIsCalled) {
    Random random(0x9a702);
    for (int i = 0; i < 2000; ++i) {
        HidInterfaceFacts facts;
        facts.vendorId = uint16_t(random.next());
        facts.productId = uint16_t(random.next());
        // Never empty: without a device part the node's own name stands in, and nothing pairs.
        facts.device = "u" + randomText(random, 30, "usb-0000:00:14.0-2/&# \\\t");
        // Gives -2 to 297, so negative interface numbers and ones wider than two digits are both
        // covered.
        facts.interfaceNumber = int(random.next() % 300) - 2;
        facts.devnode = "/dev/hidraw" + std::to_string(random.between(0, 999));
        // The sibling shares the ids and the device text and differs only in interface number and
        // node. Equal keys therefore show that neither of those two gets into the key. The node
        // ranges 0-999 and 1000-1999 don't overlap, so the two nodes can't be equal by chance.
        HidInterfaceFacts sibling = facts;
        sibling.interfaceNumber = facts.interfaceNumber + 1;
        sibling.devnode = "/dev/hidraw" + std::to_string(random.between(1000, 1999));

        const std::string name = hidInterfaceName(facts);
        const std::string siblingName = hidInterfaceName(sibling);
        SCOPED_TRACE(name);
        const std::string key = instanceKey(name);
        EXPECT_FALSE(key.empty());
        EXPECT_EQ(key, instanceKey(siblingName));
        EXPECT_EQ(devnodeFromPath(name), facts.devnode);
        EXPECT_EQ(devnodeFromPath(siblingName), sibling.devnode);
        EXPECT_NE(name.find("VID_"), std::string::npos);
    }
}

TEST(HidPathRobustness, OnlyHidrawNodesAreTakenFromAnyPath) {
    Random random(0x9a703);
    const std::vector<std::string> tails = {"/dev/hidraw",
                                            "/dev/hidraw0",
                                            "/dev/hidraw12x",
                                            "/dev/hidraw-1",
                                            "/dev/sda",
                                            "/dev/hidraw/../sda",
                                            "",
                                            "&",
                                            "/dev/hidraw99",
                                            "/DEV/HIDRAW1"};
    for (int i = 0; i < 3000; ++i) {
        std::string path = randomText(random, 40, "&/devhidraw0123456789") + random.pick(tails);
        const std::optional<std::string> node = devnodeFromPath(path);
        // Refusing a path is always accepted here; the checks below bind only the nodes that are
        // returned.
        if (!node) continue;
        ASSERT_EQ(node->rfind("/dev/hidraw", 0), 0u) << path;
        ASSERT_GT(node->size(), std::string("/dev/hidraw").size()) << path;
        // Offset 11 is the length of "/dev/hidraw". The size check before it guarantees at least
        // one character after the prefix, as all_of is also true for an empty range.
        ASSERT_TRUE(std::all_of(node->begin() + 11, node->end(), [](char c) { return c >= '0' && c <= '9'; }))
            << path;
        // The node has to be the end of the path, with at most one '&' after it. For
        // "ab&/dev/hidraw99" the offset is 16 - 13 = 3, and with a trailing '&' it is 17 - 13 - 1
        // = 3 again.
        ASSERT_EQ(
            path.compare(path.size() - node->size() - (path.back() == '&' ? 1 : 0), node->size(), *node), 0)
            << path;
    }
}

// Builds "action@devpath" and then the fields, each part closed by a NUL. The NULs are pushed as
// characters, since appending the literal "\0" would add nothing. The message has to travel with
// its size, because a C string would end at the header.
std::string uevent(const std::string& action, const std::string& devpath,
                   const std::vector<std::string>& fields) {
    std::string message = action + "@" + devpath;
    message.push_back('\0');
    for (const std::string& f : fields) {
        message += f;
        message.push_back('\0');
    }
    return message;
}

TEST(UeventRobustness, WellFormedMessagesParseToTheirFields) {
    Random random(0x0e701);
    for (int i = 0; i < 2000; ++i) {
        // The list is a temporary vector and pick returns a reference into it, so the result has
        // to be copied into a string here; a reference would dangle after this statement.
        const std::string action = random.pick<std::string>({"add", "remove", "change", "bind"});
        const std::string devpath = "/devices/pci0000:00/usb1/1-" + std::to_string(random.between(1, 9)) +
                                    "/hidraw/hidraw" + std::to_string(random.between(0, 99));
        // Drawn separately from the number in the devpath, so a parser that took the name from the
        // path would mostly fail the comparison below.
        const std::string devname = "hidraw" + std::to_string(random.between(0, 99));
        std::vector<std::string> fields = {"ACTION=" + action, "DEVPATH=" + devpath, "SUBSYSTEM=hidraw",
                                           "DEVNAME=" + devname, "SEQNUM=" + std::to_string(random.next())};
        // The parser may not depend on the order of the fields, nor stumble over SEQNUM, which is
        // not checked below.
        std::shuffle(fields.begin(), fields.end(), random.engine());
        const std::string message = uevent(action, devpath, fields);
        const auto event = parseKernelUevent(message.data(), message.size());
        ASSERT_TRUE(event.has_value());
        EXPECT_EQ(event->action, action);
        EXPECT_EQ(event->devpath, devpath);
        EXPECT_EQ(event->subsystem, "hidraw");
        EXPECT_EQ(event->devname, devname);
    }
}

TEST(UeventRobustness, TruncatedDamagedAndRandomMessagesParseOrAreRefused) {
    Random random(0x0e702);
    const std::string valid =
        uevent("add", "/devices/x/hidraw/hidraw3",
               {"ACTION=add", "DEVPATH=/devices/x/hidraw/hidraw3", "SUBSYSTEM=hidraw", "DEVNAME=hidraw3"});
    EXPECT_FALSE(parseKernelUevent(nullptr, 10).has_value());
    std::vector<std::string> messages;
    // The bound is inclusive: the list starts with the empty message and ends with the whole valid
    // one.
    for (size_t length = 0; length <= valid.size(); ++length)
        messages.push_back(valid.substr(0, length));
    for (int i = 0; i < 2000; ++i) {
        std::string m = valid;
        random.mutate(reinterpret_cast<uint8_t*>(m.data()), m.size(), random.between(1, 5));
        messages.push_back(m);
        const Bytes noise = random.bytes(random.between(0, 120));
        messages.emplace_back(noise.begin(), noise.end());
    }
    // This header has an '@' like a kernel message, so only its "libudev" prefix can be the ground
    // for refusing it.
    messages.push_back(uevent("libudev", "x", {}));
    for (const std::string& m : messages) {
        // An allocation of exactly the message, so a read past it is caught.
        std::unique_ptr<char[]> exact(new char[std::max<size_t>(m.size(), 1)]);
        std::copy(m.begin(), m.end(), exact.get());
        const auto event = parseKernelUevent(exact.get(), m.size());
        if (!event) continue;
        // The header ends at the first NUL. Without one, find returns npos and min falls back to
        // the whole message.
        const std::string_view header(m.data(), std::min(m.find('\0'), m.size()));
        EXPECT_NE(header.find('@'), std::string_view::npos);
        EXPECT_NE(header.rfind("libudev", 0), 0u);
        EXPECT_FALSE(event->devpath.empty());
    }
}

// What reached the naming of new nodes and the listener.
struct Recorder {
    // Members are built in this order, and notifications takes names in its constructor, so names
    // has to stay above it.
    HidNodeNames names;
    UdevNotifications notifications{UdevNotifications::Source::Kernel, names};
    std::vector<std::string> syspaths;
    std::vector<DeviceChange> changes;

    Recorder() {
        // Both callbacks capture this, so a Recorder has to stay where it was built: a copied or
        // moved one would still record into the original. The returned name ends in the syspath,
        // which keeps the names of different nodes apart.
        notifications.setNameOfNewNode([this](const std::string& syspath) -> std::optional<std::string> {
            syspaths.push_back(syspath);
            return "\\\\?\\HID#VID_1D57&PID_FA60&MI_01&LNX&dev&" + syspath;
        });
        notifications.setListener([this](const DeviceChange& change) { changes.push_back(change); });
    }
    void send(const std::string& m) { notifications.handleKernelMessage(m.data(), m.size()); }
};

// Matches whole components only: "/devices/a/../b" and "/devices/x/.." climb, "/devices/..b" does
// not. The size test has to come first, as size() - 3 would wrap on a shorter path and compare
// would throw.
bool climbsOut(const std::string& path) {
    // A ".." component anywhere: in the middle or at the end.
    return path.find("/../") != std::string::npos ||
           (path.size() >= 3 && path.compare(path.size() - 3, 3, "/..") == 0);
}

TEST(UeventRobustness, OnlyHidrawNodesUnderDevicesReachTheNaming) {
    struct Case {
        const char* devpath;
        const char* devname; // nullptr: no DEVNAME field
        bool named;
    };
    const Case cases[] = {
        {"/devices/usb1/1-2/hidraw/hidraw3", "hidraw3", true},
        {"/devices/usb1/1-2/hidraw/hidraw3", nullptr, true},
        {"/devices/../../etc/hidraw3", "hidraw3", false},
        {"/devices/usb1/../..", "hidraw3", false},
        {"/devices/..", "hidraw3", false},
        {"/devices/usb1/..", "hidraw3", false},
        {"/sys/devices/usb1/hidraw3", "hidraw3", false},
        {"devices/usb1/hidraw3", "hidraw3", false},
        {"/devices/usb1/hidraw3", "../sda", false},
        {"/devices/usb1/hidraw3", "input/event3", false},
        {"/devices/usb1/hidraw3", "..", false},
        {"/devices/usb1/..", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.devpath) + " " + (c.devname ? c.devname : "(no DEVNAME)"));
        // A fresh recorder for each case, so the counts below belong to a single message.
        Recorder r;
        std::vector<std::string> fields = {"ACTION=add", std::string("DEVPATH=") + c.devpath,
                                           "SUBSYSTEM=hidraw"};
        if (c.devname) fields.push_back(std::string("DEVNAME=") + c.devname);
        r.send(uevent("add", c.devpath, fields));
        // A good node is named once and reported once; a refused one must not even reach the
        // naming callback.
        EXPECT_EQ(r.syspaths.size(), c.named ? 1u : 0u);
        EXPECT_EQ(r.changes.size(), c.named ? 1u : 0u);
    }
}

TEST(UeventRobustness, DamagedMessagesNeverNameAPathOutsideTheDevices) {
    Random random(0x0e703);
    // One recorder takes all the messages, so that removals can refer to nodes that arrived
    // earlier in the run.
    Recorder r;
    const std::vector<std::string> devpaths = {"/devices/usb1/1-2/hidraw/hidraw3", "/devices/a/../b",
                                               "/devices/..", "/devices/x/..", "/devices/hidraw1"};
    for (int i = 0; i < 3000; ++i) {
        const std::string action = random.pick<std::string>({"add", "remove", "change"});
        std::string devpath = random.pick(devpaths);
        // Damage done here appears alike in the header and in DEVPATH, while the later change to
        // the finished message can make the two disagree or break a separator.
        random.mutate(reinterpret_cast<uint8_t*>(devpath.data()), devpath.size(), random.between(0, 2));
        std::vector<std::string> fields = {"ACTION=" + action, "DEVPATH=" + devpath,
                                           random.chance(80) ? "SUBSYSTEM=hidraw" : "SUBSYSTEM=input"};
        if (random.chance(70)) fields.push_back("DEVNAME=" + randomText(random, 10, "hidraw0123./"));
        std::string message = uevent(action, devpath, fields);
        if (random.chance(20)) random.mutate(reinterpret_cast<uint8_t*>(message.data()), message.size(), 1);
        r.send(message);
    }
    // Without at least one named path the loop below would pass with nothing checked.
    EXPECT_FALSE(r.syspaths.empty());
    for (const std::string& syspath : r.syspaths) {
        EXPECT_EQ(syspath.rfind("/sys/devices/", 0), 0u) << syspath;
        EXPECT_FALSE(climbsOut(syspath)) << syspath;
        // The damage can write a zero byte into a path, and a std::string would carry it along
        // unnoticed.
        EXPECT_EQ(syspath.find('\0'), std::string::npos);
    }
    // A removal names only a node that arrived before.
    std::vector<std::string> arrived;
    // Changes are walked in the order they came, so a removal is compared only with arrivals
    // before it.
    for (const DeviceChange& change : r.changes) {
        if (change.kind == DeviceChange::Kind::Arrival) {
            arrived.push_back(change.interfaceName);
        } else {
            EXPECT_NE(std::find(arrived.begin(), arrived.end(), change.interfaceName), arrived.end())
                << change.interfaceName;
        }
    }
}

} // namespace
} // namespace velkaro::robustness
