// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/hid_path.h"
#include "platform/hidapi_device.h"

#include <gtest/gtest.h>

namespace velkaro {
namespace {

// Builds interface names from plain facts and takes them apart again, so no device is needed. This
// helper sets the vendor and leaves the bus at its default, which gives the USB form of the name.
// The tests then follow a name both ways: hidInterfaceName joins the facts with "&", instanceKey
// finds the device part again and devnodeFromPath the node. The last two tests cover the names
// remembered for nodes and the backend that opens them.
HidInterfaceFacts usbFacts(uint16_t product, int interfaceNumber, std::string device, std::string devnode) {
    HidInterfaceFacts f;
    f.vendorId = 0x1D57;
    f.productId = product;
    f.interfaceNumber = interfaceNumber;
    f.device = std::move(device);
    f.devnode = std::move(devnode);
    return f;
}

TEST(HidPath, WorkedExamples) {
    struct Case {
        HidInterfaceFacts facts;
        std::string name;
    };
    // The interface number is written as two upper-case hex digits: 10 becomes 0A, and -1 becomes
    // FF. The device part is the fifth field between "&" signs and the node is the last, so
    // neither "&" nor "#" may stay inside the device part.
    const Case cases[] = {
        {usbFacts(0xFA65, 1, "usb-0000:00:14.0-2", "/dev/hidraw3"),
         "\\\\?\\HID#VID_1D57&PID_FA65&MI_01&LNX&usb-0000:00:14.0-2&/dev/hidraw3"},
        {usbFacts(0xfa60, 0, "1-4", "/dev/hidraw0"),
         "\\\\?\\HID#VID_1D57&PID_FA60&MI_00&LNX&1-4&/dev/hidraw0"},
        {usbFacts(0xFA60, 10, "usb-x", "/dev/hidraw11"),
         "\\\\?\\HID#VID_1D57&PID_FA60&MI_0A&LNX&usb-x&/dev/hidraw11"},
        {usbFacts(0xFA60, -1, "usb-x", "/dev/hidraw1"),
         "\\\\?\\HID#VID_1D57&PID_FA60&MI_FF&LNX&usb-x&/dev/hidraw1"},
        // A device part that would split the name keeps it intact.
        {usbFacts(0xFA60, 1, "odd&dev#1", "/dev/hidraw2"),
         "\\\\?\\HID#VID_1D57&PID_FA60&MI_01&LNX&odd_dev_1&/dev/hidraw2"},
        // No device part at all: the node's own name, so it pairs with nothing else.
        {usbFacts(0xFA60, 1, "", "/dev/hidraw2"),
         "\\\\?\\HID#VID_1D57&PID_FA60&MI_01&LNX&hidraw2&/dev/hidraw2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hidInterfaceName(c.facts), c.name);
}

TEST(HidPath, BluetoothNameCarriesVendorProductAndAddress) {
    HidInterfaceFacts f;
    f.bus = kBusBluetooth;
    f.vendorId = 0x045E;
    f.productId = 0x0091;
    f.device = "aa:bb:cc:01:02:03";
    f.devnode = "/dev/hidraw9";
    std::string name = hidInterfaceName(f);
    EXPECT_NE(name.find("VID&02045E"), std::string::npos) << name;
    EXPECT_NE(name.find("PID&0091"), std::string::npos) << name;
    // The address loses its colons and is put in upper case: aa:bb:cc:01:02:03 becomes
    // AABBCC010203.
    EXPECT_NE(name.find("AABBCC010203"), std::string::npos) << name;
    EXPECT_EQ(name.find("VID_1D57"), std::string::npos);
    EXPECT_EQ(devnodeFromPath(name), "/dev/hidraw9");
}

TEST(HidPath, RoundTripGivesBackTheDeviceAndTheNode) {
    for (const auto& f :
         {usbFacts(0xFA65, 2, "usb-0000:03:00.0-1.4", "/dev/hidraw17"),
          usbFacts(0xFA60, 0, "3-1", "/dev/hidraw0"), usbFacts(0xFA65, 1, "", "/dev/hidraw5")}) {
        std::string name = hidInterfaceName(f);
        // Holds for the empty device as well: both sides then fall back to the node's name,
        // hidraw5.
        EXPECT_EQ(instanceKey(name), physicalDevicePart(f.device, {}, f.devnode)) << name;
        EXPECT_EQ(devnodeFromPath(name), f.devnode) << name;
    }
    // The interfaces of one receiver pair; those of two receivers do not.
    EXPECT_EQ(instanceKey(hidInterfaceName(usbFacts(0xFA65, 1, "usb-1", "/dev/hidraw1"))),
              instanceKey(hidInterfaceName(usbFacts(0xFA65, 2, "usb-1", "/dev/hidraw2"))));
    EXPECT_NE(instanceKey(hidInterfaceName(usbFacts(0xFA65, 1, "usb-1", "/dev/hidraw1"))),
              instanceKey(hidInterfaceName(usbFacts(0xFA65, 1, "usb-2", "/dev/hidraw2"))));
}

TEST(HidPath, PhysicalDevicePart) {
    // The first text wins over the second, and what follows its slash is cut off, so all
    // interfaces of one device share the same part.
    EXPECT_EQ(physicalDevicePart("usb-0000:00:14.0-2/input1", "1-2", "/dev/hidraw3"), "usb-0000:00:14.0-2");
    EXPECT_EQ(physicalDevicePart("usb-0000:00:14.0-2", "1-2", "/dev/hidraw3"), "usb-0000:00:14.0-2");
    EXPECT_EQ(physicalDevicePart("", "1-2", "/dev/hidraw3"), "1-2");
    // Cutting at the slash leaves nothing here, so the second text is used as if the first were
    // empty.
    EXPECT_EQ(physicalDevicePart("/input0", "1-2", "/dev/hidraw3"), "1-2");
    EXPECT_EQ(physicalDevicePart("", "", "/dev/hidraw3"), "hidraw3");
    EXPECT_EQ(physicalDevicePart("usb a&b/input0", "", ""), "usb_a_b");
    // Something must always come back. An empty device part would leave "&&" in the name, which
    // counts as one separator, and the node would move up to become the fifth field.
    EXPECT_FALSE(physicalDevicePart("", "", "").empty());
}

TEST(HidPath, InstanceKeyIsTheFifthField) {
    // In "&&a&b&&c&d&&e&&" the fields are a, b, c, d and e, so the key is e. "a&b&c&d&" has four,
    // as the separator at its end starts no new one, and gives an empty key.
    const std::pair<std::string, std::string> cases[] = {
        {"a&b&c&d&e&f", "e"},     {"a&&b&c&d&e", "e"}, // consecutive separators count as one
        {"&a&b&c&d&e", "e"},                           // a leading separator starts no field
        {"&&a&b&&c&d&&e&&", "e"}, {"a&b&c&d", ""},     {"a&b&c&d&", ""}, {"", ""}, {"&&&&&&", ""},
    };
    for (const auto& [path, key] : cases)
        EXPECT_EQ(instanceKey(path), key) << path;
}

TEST(HidPath, DevnodeOnlyForHidrawNodes) {
    EXPECT_EQ(devnodeFromPath("/dev/hidraw12"), "/dev/hidraw12");
    EXPECT_EQ(devnodeFromPath("x&y&/dev/hidraw3"), "/dev/hidraw3");
    EXPECT_FALSE(devnodeFromPath("x&/dev/sda"));
    // The text starts like a hidraw node but would lead to /dev/sda, so nothing except digits may
    // follow "hidraw".
    EXPECT_FALSE(devnodeFromPath("x&/dev/hidraw3/../sda"));
    EXPECT_FALSE(devnodeFromPath("x&/dev/hidraw"));
    // The node counts only as the last field, not with another one behind it.
    EXPECT_FALSE(devnodeFromPath("/dev/hidraw3&x"));
    EXPECT_FALSE(devnodeFromPath(""));
}

// Names are stored by node path, and no such node has to exist. An entry lasts until it is
// replaced or forgotten.
TEST(HidPath, NodeNamesOutliveTheNode) {
    HidNodeNames names;
    names.remember("/dev/hidraw4", "name-a");
    names.remember("/dev/hidraw4", "name-b"); // the node now belongs to another interface
    EXPECT_EQ(names.nameOf("/dev/hidraw4"), "name-b");
    EXPECT_FALSE(names.nameOf("/dev/hidraw5"));
    names.forget("/dev/hidraw4");
    EXPECT_FALSE(names.nameOf("/dev/hidraw4"));
}

TEST(HidapiBackend, OpensOnlyNamesItHasGiven) {
    HidapiBackend backend;
    // Neither reaches hid_open_path: one is not a hidraw node, the other a name never enumerated.
    EXPECT_FALSE(backend.openPath("/etc/passwd"));
    // This name is well formed and ends in a proper hidraw node, so its form gives no ground for
    // refusal; what counts is that the backend never gave it out.
    EXPECT_FALSE(backend.openPath("\\\\?\\HID#VID_1D57&PID_FA60&MI_01&LNX&forged&/dev/hidraw999"));
}

} // namespace
} // namespace velkaro
