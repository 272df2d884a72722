// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/hidapi_device.h"

#include <hidapi.h>

#include <cerrno>
#include <libudev.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace velkaro {

namespace {

// hidapi's messages are wide strings; wchar_t holds UTF-32 here.
std::string utf8(const wchar_t* text) {
    std::string out;
    // A null text gives an empty string, so the result of hid_error can be passed in unchecked.
    for (; text != nullptr && *text != 0; ++text) {
        const auto c = static_cast<uint32_t>(*text);
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            // Two bytes carry 5 and 6 bits: U+00E9 gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
            // The longer forms add further groups of 6 bits in the same way.
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x110000) {
            // Values from 0x110000 up lie outside Unicode and are left out of the result.
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

class HidapiDevice final : public HidDevice {
  public:
    // Takes ownership of an open, non-null device. It is closed in the destructor, which runs when
    // the last HidHandle lets go.
    explicit HidapiDevice(hid_device* device) : device_(device) {}
    ~HidapiDevice() override { hid_close(device_); }
    // A copy would close the same hid_device twice.
    HidapiDevice(const HidapiDevice&) = delete;
    HidapiDevice& operator=(const HidapiDevice&) = delete;

    int write(const uint8_t* data, size_t length) override { return hid_write(device_, data, length); }
    int read(uint8_t* data, size_t length) override { return hid_read(device_, data, length); }
    // poll() on the hidraw node inside hidapi: the thread sleeps in the kernel until a report
    // comes, the node goes (an error at once) or the time is up.
    int readTimeout(uint8_t* data, size_t length, int timeoutMs) override {
        return hid_read_timeout(device_, data, length, timeoutMs);
    }
    int setNonblocking(bool nonblocking) override {
        return hid_set_nonblocking(device_, nonblocking ? 1 : 0);
    }
    int sendFeatureReport(const uint8_t* data, size_t length) override {
        return hid_send_feature_report(device_, data, length);
    }
    std::string error() override { return utf8(hid_error(device_)); }

  private:
    hid_device* device_;
};

std::string property(udev_device* device, const char* name) {
    // The text belongs to the udev device, so it is copied into a string before the device can be
    // released. A null device or a missing property both give an empty string.
    const char* value = device ? udev_device_get_property_value(device, name) : nullptr;
    return value ? value : "";
}

// HID_ID is "bus:vendor:product" in hex, e.g. "0003:00001D57:0000FA65".
bool parseHidId(const std::string& id, uint16_t& bus, uint16_t& vendor, uint16_t& product) {
    unsigned b = 0, v = 0, p = 0;
    // All three numbers must be read, and the outputs stay untouched otherwise.
    // "0003:00001D57:0000FA65" gives bus 3 (kBusUsb), vendor 0x1D57 and product 0xFA65.
    if (std::sscanf(id.c_str(), "%x:%x:%x", &b, &v, &p) != 3) return false;
    bus = uint16_t(b);
    vendor = uint16_t(v);
    product = uint16_t(p);
    return true;
}

std::optional<HidInterfaceFacts> factsForNode(const std::string& devnode) {
    udev* u = udev_new();
    if (!u) return std::nullopt;
    // Looked up by the bare name, "hidraw3" for "/dev/hidraw3". A node that has gone gives null,
    // and the result is then empty.
    udev_device* hidraw = udev_device_new_from_subsystem_sysname(u, "hidraw", baseName(devnode).c_str());
    std::optional<HidInterfaceFacts> facts;
    if (hidraw) {
        // The facts hold their own copies of the strings, so they outlast the release of the
        // device and the context below.
        facts = hidrawInterfaceFacts(hidraw);
        udev_device_unref(hidraw);
    }
    udev_unref(u);
    return facts;
}

} // namespace

std::optional<HidInterfaceFacts> hidrawInterfaceFacts(udev_device* hidraw) {
    if (!hidraw) return std::nullopt;
    const char* node = udev_device_get_devnode(hidraw);
    const char* sysname = udev_device_get_sysname(hidraw);
    // The parents are borrowed from the child and freed with it.
    udev_device* hid = udev_device_get_parent_with_subsystem_devtype(hidraw, "hid", nullptr);
    if (!hid) return std::nullopt;
    HidInterfaceFacts facts;
    // Without a device node the path is built from the kernel name, so "hidraw3" gives
    // "/dev/hidraw3".
    facts.devnode = node ? node : (sysname ? std::string("/dev/") + sysname : std::string());
    if (!parseHidId(property(hid, "HID_ID"), facts.bus, facts.vendorId, facts.productId)) return std::nullopt;
    udev_device* usbInterface = udev_device_get_parent_with_subsystem_devtype(hidraw, "usb", "usb_interface");
    if (usbInterface) {
        const char* number = udev_device_get_sysattr_value(usbInterface, "bInterfaceNumber");
        // The attribute is hexadecimal text, so "0a" is interface 10. When there is no USB
        // interface or no attribute, the number stays -1 and the name shows "FF".
        if (number) facts.interfaceNumber = int(std::strtol(number, nullptr, 16));
    }
    if (facts.bus == kBusBluetooth) {
        // On Bluetooth this property carries the device's address, which hidInterfaceName strips
        // of its separators. When it is empty the physical path stands in, then the node's own
        // name.
        facts.device = property(hid, "HID_UNIQ");
        if (facts.device.empty())
            facts.device = physicalDevicePart(property(hid, "HID_PHYS"), {}, facts.devnode);
    } else {
        udev_device* usbDevice = udev_device_get_parent_with_subsystem_devtype(hidraw, "usb", "usb_device");
        const char* usbName = usbDevice ? udev_device_get_sysname(usbDevice) : nullptr;
        // usbName may be null, and a std::string must not be built from a null pointer, hence the
        // "".
        facts.device = physicalDevicePart(property(hid, "HID_PHYS"), usbName ? usbName : "", facts.devnode);
    }
    return facts;
}

HidapiBackend::HidapiBackend() = default;

HidapiBackend::~HidapiBackend() {
    // hid_exit runs only if an init succeeded.
    if (initialised_) hid_exit();
}

int HidapiBackend::init() {
    int result = hid_init();
    if (result == 0) initialised_ = true;
    return result;
}

std::vector<HidDeviceInfo> HidapiBackend::enumerate(uint16_t vendorId, uint16_t productId) {
    std::vector<HidDeviceInfo> out;
    hid_device_info* list = hid_enumerate(vendorId, productId);
    // One node may appear several times, once per usage. Such entries get the same name and differ
    // in usagePage and usage. When nothing matches, the list is null and the result is empty.
    for (hid_device_info* d = list; d; d = d->next) {
        if (!d->path) continue;
        std::string devnode = d->path;
        HidInterfaceFacts facts;
        // udev's facts come first because they identify the physical device, so the interfaces of
        // one receiver share a device part.
        if (auto known = factsForNode(devnode)) {
            facts = *known;
        } else {
            facts.vendorId = d->vendor_id;
            facts.productId = d->product_id;
            facts.interfaceNumber = d->interface_number;
            facts.devnode = devnode;
            // With only the node to go by, "/dev/hidraw3" gives the device part "hidraw3", so here
            // each node counts as a device of its own.
            facts.device = physicalDevicePart({}, {}, devnode);
            facts.bus = d->bus_type == HID_API_BUS_BLUETOOTH ? kBusBluetooth : kBusUsb;
        }
        // The node hidapi listed replaces the one udev gave, so the name ends in exactly the path
        // that serves as key in hidNodeNames and that openPath opens.
        facts.devnode = devnode;
        std::string name = hidInterfaceName(facts);
        // openPath accepts a full name only if it equals the one recorded for its node, so each
        // name must be recorded before it is handed out.
        hidNodeNames().remember(devnode, name);
        HidDeviceInfo info;
        info.path = name;
        info.vendorId = d->vendor_id;
        info.productId = d->product_id;
        info.usagePage = d->usage_page;
        info.usage = d->usage;
        info.interfaceNumber = d->interface_number;
        out.push_back(std::move(info));
    }
    // Freed only now, as d points into this list throughout the loop; the entries in out hold
    // copies.
    hid_free_enumeration(list);
    return out;
}

HidHandle HidapiBackend::openPath(const std::string& path) {
    // Sets the reason and the denied flag under one lock, so they describe the same failure, and
    // returns the null handle. The default false clears a denial left by an earlier open. A
    // successful open leaves both as they were.
    auto refuse = [this](std::string why, bool denied = false) -> HidHandle {
        std::lock_guard lock(openErrorMutex_);
        openError_ = std::move(why);
        openDenied_ = denied;
        return nullptr;
    };
    // Only hidraw nodes are ever opened, whatever a name carries.
    std::optional<std::string> devnode = devnodeFromPath(path);
    if (!devnode) return refuse("names no hidraw node");
    // A bare node path is opened without this check. A full name must match the latest one
    // recorded, so a name kept from before its node number went to another device is refused
    // instead of opening that device.
    if (path != *devnode) {
        auto known = hidNodeNames().nameOf(*devnode);
        if (!known || *known != path) return refuse("not the name enumeration gave " + *devnode);
    }
    hid_device* device = hid_open_path(devnode->c_str());
    if (!device) {
        // hidapi's text does not say why; the node's own permissions do (access() checks them
        // for the real user, who is the one running this program).
        const bool denied =
            ::access(devnode->c_str(), R_OK | W_OK) != 0 && (errno == EACCES || errno == EPERM);
        // hid_error(nullptr) gives the library's message for a failed open, as there is no device
        // to ask. It is used only when the permissions do not explain the failure.
        return refuse(denied ? "permission denied on " + *devnode : utf8(hid_error(nullptr)), denied);
    }
    return std::make_shared<HidapiDevice>(device);
}

std::string HidapiBackend::openError() {
    std::lock_guard lock(openErrorMutex_);
    // Copied while the lock is held, since a failing open on another thread may replace the
    // string.
    return openError_;
}

bool HidapiBackend::openDenied() {
    std::lock_guard lock(openErrorMutex_);
    return openDenied_;
}

} // namespace velkaro
