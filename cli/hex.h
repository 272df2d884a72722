// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Hex text of reports as the tool prints and reads them, and the names of the links and battery
// states.

#include "protocol/link_state.h"
#include "protocol/link_table.h"
#include "protocol/status_decoder.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkaro::cli {

// Lower-case hex bytes separated by single spaces.
std::string hexLine(const uint8_t* bytes, size_t length);
inline std::string hexLine(const std::vector<uint8_t>& bytes) {
    return hexLine(bytes.data(), bytes.size());
}

// Reads bytes from arguments such as "03", "0x91", "03 91 40" or "039140". At most maxBytes;
// nullopt (with the reason in error) for anything that is not hex.
std::optional<std::vector<uint8_t>> parseHexBytes(const std::vector<std::string>& args, size_t maxBytes,
                                                  std::string& error);

// "full", "charging", "onBattery", as the JSON output names them.
const char* batteryName(BatteryState state);

} // namespace velkaro::cli
