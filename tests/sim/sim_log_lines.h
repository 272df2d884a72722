// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The simulated mouse's log as the tests compare it: one line per frame, bytes as lowercase hex
// pairs separated by spaces.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace velkaro::testing {

inline std::vector<std::string> lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

inline std::string hexLine(const std::vector<uint8_t>& bytes) {
    std::string out;
    char buf[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02x" : "%02x", unsigned(bytes[i]));
        out += buf;
    }
    return out;
}

} // namespace velkaro::testing
