// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The simulated mouse's log (VELKARO_SIM_LOG): one line per report it received, its bytes as
// lowercase hex pairs separated by spaces, so tests and people compare it with velkaro-cli's frames.

#include <cstddef>
#include <cstdint>
#include <string>

namespace velkaro {

// The line of one report, without its line end.
std::string simLogLine(const uint8_t* data, size_t length);

} // namespace velkaro
