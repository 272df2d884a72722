// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The usage pairs of a HID report descriptor's top-level collections: the Usage Page (global) and
// the first Usage (local) in force at each Collection item outside any other collection, as hidapi
// lists them. The descriptor comes from the device, so any bytes are read safely: a truncated item
// ends the walk, and what was found before it stands.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velkaro::hiddriver {

struct UsagePair {
    uint16_t usagePage = 0;
    uint16_t usage = 0;
    bool operator==(const UsagePair&) const = default;
};

std::vector<UsagePair> topLevelCollections(const uint8_t* descriptor, size_t length);

} // namespace velkaro::hiddriver
