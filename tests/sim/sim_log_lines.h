// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The simulated mouse's log as the tests read it.

#include "sim/sim_log.h"

#include <cstdint>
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
    return simLogLine(bytes.data(), bytes.size());
}

} // namespace velkaro::testing
