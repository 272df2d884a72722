// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The configuration commands, one builder per setting group, each returning the command in a
// zero-filled 300-byte area ready for sendCommand. Values outside a field's range are sent through
// the low bits the wire takes; nothing is rejected.

#include "profiles/profile_record.h"
#include "protocol/link_state.h"

#include <cstdint>
#include <optional>

namespace velkaro {

inline constexpr uint8_t kResetCode = 0x0C;
inline constexpr uint8_t kDpiSensorCode = 0x04;
inline constexpr uint8_t kLightingCode = 0x05;
inline constexpr uint8_t kPollingCode = 0x06;
inline constexpr uint8_t kWakeupCode = 0x07;
inline constexpr uint8_t kButtonsCode = 0x08;
inline constexpr uint8_t kMacroCode = 0x09;

inline constexpr size_t kResetLength = 10;
inline constexpr size_t kDpiSensorLength = 56;
inline constexpr size_t kLightingLength = 15;
inline constexpr size_t kPollingLength = 9;
inline constexpr size_t kWakeupLength = 8;
inline constexpr size_t kButtonsLength = 59;
inline constexpr size_t kMacroLength = 111;
// Step pairs fit bytes 9 .. 108 of the macro command.
inline constexpr int kMaxMacroPairs = 50;

CommandBuffer buildResetCommand();
CommandBuffer buildDpiSensorCommand(const ProfileRecord& profile);
CommandBuffer buildLightingCommand(const ProfileRecord& profile);
CommandBuffer buildPollingRateCommand(const ProfileRecord& profile);
CommandBuffer buildWakeupCommand(const ProfileRecord& profile);
CommandBuffer buildButtonCommand(const ProfileRecord& profile);
// The macro of button 1..18. The pairs of a step are written together or not at all: a record
// describing more than 50 pairs is cut after the last step that fits, and byte 8 counts the pairs
// that were written.
CommandBuffer buildMacroCommand(const ProfileRecord& profile, int buttonNumber);

// The polling rate's device code for a profile index 0..6; 0x02 for any other value.
uint8_t pollingRateDeviceCode(int32_t pollingRate);
// The profile index a device code stands for; nothing for a value that is no device code.
std::optional<int32_t> pollingRateFromDeviceCode(uint16_t code);

} // namespace velkaro
