// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/hid_path.h"

#include <cctype>
#include <cstdio>
#include <vector>

namespace velkaro {

namespace {

std::string hex4(uint16_t v) {
    char buf[8];
    // Pads to four digits, so 0x1D57 gives "1D57" and 0x2 gives "0002". A 16-bit value never needs
    // more, which keeps it well within buf.
    std::snprintf(buf, sizeof buf, "%04X", unsigned(v));
    return buf;
}

// Everything that would end or split a field of the name becomes "_".
std::string fieldSafe(const std::string& s) {
    std::string out = s;
    for (char& c : out) {
        // isspace is undefined for negative values, which bytes above 0x7F have where char is
        // signed.
        auto u = static_cast<unsigned char>(c);
        if (c == '&' || c == '#' || c == '\\' || std::isspace(u) || u < 0x20) c = '_';
    }
    return out;
}

std::vector<std::string> fields(const std::string& path) {
    std::vector<std::string> out;
    std::string current;
    for (char c : path) {
        if (c == '&') {
            // Empty fields are dropped, so "a&&b" gives "a" and "b". Anything that builds a name
            // must therefore fill each field, or the later ones move down by one.
            if (!current.empty()) out.push_back(std::move(current));
            // A moved-from string has no specified content, so it must be cleared before the next
            // field is collected.
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty()) out.push_back(std::move(current));
    return out;
}

} // namespace

std::string baseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    // A path that ends in "/" gives an empty string.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string hidInterfaceName(const HidInterfaceFacts& facts) {
    // fieldSafe leaves "/" alone, so "/dev/hidraw3" goes into the name unchanged and
    // devnodeFromPath can read it back.
    std::string devnode = fieldSafe(facts.devnode);
    std::string device =
        facts.device.empty() ? physicalDevicePart({}, {}, facts.devnode) : fieldSafe(facts.device);
    if (facts.bus == kBusBluetooth) {
        // The address without separators, upper case, as the Bluetooth names carry it.
        std::string address;
        // Keeps the hex digits only: "aa:bb:cc:00:11:22" becomes "AABBCC001122". If none are
        // found, the device text is used as it is.
        for (char c : device)
            if (std::isxdigit(static_cast<unsigned char>(c)))
                address.push_back(char(std::toupper(static_cast<unsigned char>(c))));
        if (address.empty()) address = device;
        return "\\\\?\\HID#{00001812-0000-1000-8000-00805F9B34FB}_DEV_VID&02" + hex4(facts.vendorId) +
               "_PID&" + hex4(facts.productId) + "_REV&0000_" + address + "&LNX&" + devnode;
    }
    char mi[8];
    // Interface 1 gives "01" and an unknown one (negative) gives "FF". The mask holds the field to
    // two digits.
    std::snprintf(mi, sizeof mi, "%02X",
                  unsigned(facts.interfaceNumber < 0 ? 0xFF : facts.interfaceNumber & 0xFF));
    return "\\\\?\\HID#VID_" + hex4(facts.vendorId) + "&PID_" + hex4(facts.productId) + "&MI_" + mi +
           "&LNX&" + device + "&" + devnode;
}

std::string physicalDevicePart(const std::string& hidPhys, const std::string& usbKernelName,
                               const std::string& devnode) {
    if (!hidPhys.empty()) {
        // "usb-0000:00:14.0-2/input1" is cut to "usb-0000:00:14.0-2", which drops the part that
        // differs between interfaces. Without "/input" find returns npos and the whole text is
        // kept; if nothing stands before it, the next source is tried.
        std::string part = hidPhys.substr(0, hidPhys.find("/input"));
        if (!part.empty()) return fieldSafe(part);
    }
    if (!usbKernelName.empty()) return fieldSafe(usbKernelName);
    std::string own = fieldSafe(baseName(devnode));
    return own.empty() ? "unknown" : own;
}

std::string instanceKey(const std::string& path) {
    auto f = fields(path);
    // In the USB form the fields are the VID part, PID, MI, LNX, the device and the node, so index
    // 4 is the device.
    return f.size() >= 5 ? f[4] : std::string();
}

std::optional<std::string> devnodeFromPath(const std::string& path) {
    auto f = fields(path);
    // A bare "/dev/hidraw3" has no "&" and counts as a single field, so it is accepted as well as
    // a full name.
    if (f.empty()) return std::nullopt;
    const std::string& last = f.back();
    const std::string prefix = "/dev/hidraw";
    if (last.size() <= prefix.size() || last.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    // With digits alone allowed after the prefix, "/dev/hidraw3/../sda" is refused; the size test
    // above already refused "/dev/hidraw" without a number.
    for (size_t i = prefix.size(); i < last.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(last[i]))) return std::nullopt;
    return last;
}

void HidNodeNames::remember(const std::string& devnode, const std::string& name) {
    std::lock_guard lock(mutex_);
    // Replaces an earlier name, since the system may give a node's number to another device later.
    names_[devnode] = name;
}

std::optional<std::string> HidNodeNames::nameOf(const std::string& devnode) const {
    std::lock_guard lock(mutex_);
    auto it = names_.find(devnode);
    if (it == names_.end()) return std::nullopt;
    // Returned as a copy made under the lock, so a later forget or remember on another thread
    // cannot pull it away from the caller.
    return it->second;
}

void HidNodeNames::forget(const std::string& devnode) {
    std::lock_guard lock(mutex_);
    names_.erase(devnode);
}

HidNodeNames& hidNodeNames() {
    static HidNodeNames names;
    return names;
}

} // namespace velkaro
