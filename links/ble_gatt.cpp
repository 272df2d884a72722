// SPDX-License-Identifier: GPL-3.0-or-later
#include "links/ble_gatt.h"

#include <cctype>

namespace velkaro {

namespace {

// Exactly four hex digits after `tag` at `pos`; moves pos past them.
bool hexField(const std::string& s, size_t& pos, char tag, uint16_t& out) {
    if (pos >= s.size() || std::tolower(static_cast<unsigned char>(s[pos])) != tag) return false;
    ++pos;
    unsigned v = 0;
    for (int i = 0; i < 4; ++i, ++pos) {
        if (pos >= s.size() || !std::isxdigit(static_cast<unsigned char>(s[pos]))) return false;
        const char c = char(std::tolower(static_cast<unsigned char>(s[pos])));
        v = v * 16 + unsigned(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    out = uint16_t(v);
    return true;
}

} // namespace

bool parseBleModalias(const std::string& modalias, BleDevice& device) {
    uint8_t source = 0;
    size_t pos = 0;
    if (modalias.rfind("usb:", 0) == 0) {
        source = kBleVendorSourceUsb;
        pos = 4;
    } else if (modalias.rfind("bluetooth:", 0) == 0) {
        source = kBleVendorSourceBluetooth;
        pos = 10;
    } else {
        return false;
    }
    uint16_t vendor = 0, product = 0, version = 0;
    if (!hexField(modalias, pos, 'v', vendor) || !hexField(modalias, pos, 'p', product) ||
        !hexField(modalias, pos, 'd', version))
        return false;
    device.vendorSource = source;
    device.vendorId = vendor;
    device.productId = product;
    device.version = version;
    return true;
}

} // namespace velkaro
