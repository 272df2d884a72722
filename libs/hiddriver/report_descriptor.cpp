// SPDX-License-Identifier: GPL-3.0-or-later
#include "libs/hiddriver/report_descriptor.h"

namespace velkaro::hiddriver {

namespace {

constexpr uint8_t kTypeMain = 0;
constexpr uint8_t kTypeGlobal = 1;
constexpr uint8_t kTypeLocal = 2;
constexpr uint8_t kTagCollection = 0x0A;
constexpr uint8_t kTagEndCollection = 0x0C;
constexpr uint8_t kTagUsagePage = 0x00;
constexpr uint8_t kTagUsage = 0x00;
constexpr uint8_t kTagPush = 0x0A;
constexpr uint8_t kTagPop = 0x0B;
constexpr uint8_t kLongItem = 0xFE;

} // namespace

std::vector<UsagePair> topLevelCollections(const uint8_t* d, size_t length) {
    std::vector<UsagePair> out;
    if (d == nullptr) return out;
    uint16_t usagePage = 0;
    std::vector<uint16_t> pushedPages; // Push and Pop save the Usage Page with the other globals
    uint32_t usage = 0;
    bool haveUsage = false;
    bool usageHasPage = false;
    int depth = 0;
    size_t i = 0;
    while (i < length) {
        const uint8_t prefix = d[i];
        if (prefix == kLongItem) {
            // Long items: data size in the next byte, then a tag byte; no meaning for usages.
            if (i + 1 >= length) break;
            const size_t skip = 3 + size_t(d[i + 1]);
            if (skip > length - i) break;
            i += skip;
            continue;
        }
        static constexpr size_t kSizes[] = {0, 1, 2, 4};
        const size_t size = kSizes[prefix & 0x03];
        if (size > length - i - 1) break;
        uint32_t value = 0;
        for (size_t k = 0; k < size; ++k)
            value |= uint32_t(d[i + 1 + k]) << (8 * k);
        const uint8_t type = (prefix >> 2) & 0x03;
        const uint8_t tag = prefix >> 4;

        if (type == kTypeGlobal) {
            if (tag == kTagUsagePage) {
                usagePage = uint16_t(value);
            } else if (tag == kTagPush) {
                pushedPages.push_back(usagePage);
            } else if (tag == kTagPop && !pushedPages.empty()) {
                usagePage = pushedPages.back();
                pushedPages.pop_back();
            }
        } else if (type == kTypeLocal) {
            if (tag == kTagUsage && !haveUsage) {
                usage = value;
                haveUsage = true;
                // A four-byte Usage carries its own page in the high half.
                usageHasPage = size == 4;
            }
        } else if (type == kTypeMain) {
            if (tag == kTagCollection) {
                if (depth == 0) {
                    UsagePair pair{usagePage, 0};
                    if (haveUsage) {
                        pair.usage = uint16_t(usage & 0xFFFF);
                        if (usageHasPage) pair.usagePage = uint16_t(usage >> 16);
                    }
                    out.push_back(pair);
                }
                ++depth;
            } else if (tag == kTagEndCollection) {
                if (depth > 0) --depth;
            }
            // Local items apply to the next main item only.
            haveUsage = false;
            usageHasPage = false;
            usage = 0;
        }
        i += 1 + size;
    }
    return out;
}

} // namespace velkaro::hiddriver
