// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's names of HID interfaces. They keep the form the device code parses:
//   \\?\HID#VID_1D57&PID_FA65&MI_01&LNX&<device>&<devnode>
// with upper-case hex, <device> (the fifth "&" field) naming the physical device, the same for
// every interface of one receiver, and <devnode> the hidraw node that opening uses. Bluetooth LE
// nodes get the Bluetooth form, which carries "VID&02<vendor>", "PID&<product>" and the address.
// Enumeration and device-change records both build names here, so a removal carries the same
// name as the slot it must match.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace velkaro {

inline constexpr uint16_t kBusUsb = 0x0003;
inline constexpr uint16_t kBusBluetooth = 0x0005;

struct HidInterfaceFacts {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    int interfaceNumber = -1; // USB interface; -1 when unknown
    std::string device;       // physical device (physicalDevicePart), or the Bluetooth address
    std::string devnode;      // "/dev/hidraw3"
    uint16_t bus = kBusUsb;
};

std::string hidInterfaceName(const HidInterfaceFacts& facts);

// The physical-device part: udev's HID_PHYS up to "/input" ("usb-0000:00:14.0-2"), else the
// parent USB device's kernel name ("1-2"), else the node's own name, so that it never is empty.
// Characters that would split a name field ("&", "#", "\", white space) become "_".
std::string physicalDevicePart(const std::string& hidPhys, const std::string& usbKernelName,
                               const std::string& devnode);

// The fifth "&" field of a path; consecutive separators count as one and a leading separator
// starts no field. Empty when the path has fewer than five fields.
std::string instanceKey(const std::string& path);

// What follows the last "/" of a node or sysfs path ("hidraw3" of "/dev/hidraw3"); the path itself
// when it has none.
std::string baseName(const std::string& path);

// The node named by the last "&" field when it is a hidraw node under /dev, else nothing.
std::optional<std::string> devnodeFromPath(const std::string& path);

// Names of every node seen at enumeration or at a device arrival, by devnode, because on removal
// udev no longer knows a node's parents. Shared by the HID layer and the device notifications.
class HidNodeNames {
  public:
    void remember(const std::string& devnode, const std::string& name);
    std::optional<std::string> nameOf(const std::string& devnode) const;
    void forget(const std::string& devnode);

  private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string> names_;
};

HidNodeNames& hidNodeNames();

} // namespace velkaro
