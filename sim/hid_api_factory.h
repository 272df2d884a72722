// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The simulated receivers as a list of names asks for them ("2g4", "4k", "4kalt", and "ble" for
// the mouse connected over Bluetooth LE), already plugged in; "denied" makes every receiver's node
// refuse this user, as without the udev rule. Which HidApi the program gets, and
// where the list comes from, is the wiring's choice (wiring/seams.h).

#include "platform/clock.h"
#include "sim/simulated_hid.h"

#include <memory>
#include <string>
#include <vector>

namespace velkaro {

inline constexpr const char* kSimBleName = "ble";
inline constexpr const char* kSimDeniedName = "denied";

std::unique_ptr<SimulatedHid> makeSimulatedHid(Clock& clock, const std::vector<std::string>& names,
                                               SimOptions options);

} // namespace velkaro
