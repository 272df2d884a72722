// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// HID report descriptors of the devices the tests play through /dev/uhid, item by item. Every
// report is 8-bit fields of 0..255: the commands and reports are raw bytes.

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace velkaro::vm {

// Main items of a report field.
inline constexpr uint8_t kInput = 0x81;
inline constexpr uint8_t kOutput = 0x91;
inline constexpr uint8_t kFeature = 0xB1;

struct ReportDescriptorBuilder {
    std::vector<uint8_t> bytes;

    void item(std::initializer_list<uint8_t> b) { bytes.insert(bytes.end(), b); }
    void usagePage(uint16_t page) {
        if (page > 0xFF)
            item({0x06, uint8_t(page & 0xFF), uint8_t(page >> 8)});
        else
            item({0x05, uint8_t(page)});
    }
    void usage(uint16_t usage) {
        if (usage > 0xFF)
            item({0x0A, uint8_t(usage & 0xFF), uint8_t(usage >> 8)});
        else
            item({0x09, uint8_t(usage)});
    }
    void beginApplication(uint16_t page, uint16_t usage) {
        usagePage(page);
        this->usage(usage);
        item({0xA1, 0x01}); // collection (application)
    }
    void end() { item({0xC0}); }
    // `count` bytes of `mainItem` after report id `reportId` (none when negative).
    void fields(uint8_t mainItem, int reportId, uint8_t count, uint16_t fieldUsage) {
        if (reportId >= 0) item({0x85, uint8_t(reportId)});
        usage(fieldUsage);
        item({0x15, 0x00});       // logical minimum 0
        item({0x26, 0xFF, 0x00}); // logical maximum 255
        item({0x75, 0x08});       // report size 8 bits
        item({0x95, count});      // report count
        item({mainItem, 0x02});   // data, variable, absolute
    }
};

} // namespace velkaro::vm
