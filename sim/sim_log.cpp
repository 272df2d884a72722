// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/sim_log.h"

#include <cstdio>

namespace velkaro {

// Writes each byte as two hex digits with a space before all but the first: 0x03, 0xA0 give "03
// a0", no bytes an empty string.
std::string simLogLine(const uint8_t* data, size_t length) {
    std::string line;
    line.reserve(length * 3);
    char buf[4];
    for (size_t i = 0; i < length; ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02x" : "%02x", unsigned(data[i]));
        line += buf;
    }
    return line;
}

} // namespace velkaro
