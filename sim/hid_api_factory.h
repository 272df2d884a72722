// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// VELKARO_SIMULATE set and non-empty ("2g4", "4k", "4kalt", "ble", comma-separated): the simulated
// receivers, and the mouse connected over Bluetooth LE, already plugged in; VELKARO_SIM_LOG and
// VELKARO_SIM_STATE name its log and state files. Otherwise the real hidapi.

#include "platform/clock.h"
#include "platform/hid_api.h"

#include <memory>

namespace velkaro {

inline constexpr const char* kSimBleName = "ble";

std::unique_ptr<HidApi> makeHidApiFromEnvironment(Clock& clock);

} // namespace velkaro
