// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a user whose receiver cannot be opened is told to run: the udev rule gives the logged-in
// user the hidraw nodes of the mouse's receivers and cable, and without it every open is refused.

#include <string>
#include <vector>

namespace velkaro {

inline constexpr const char* kUdevRuleName = "70-velkaro.rules";

// The one command that installs the rule (from beside this installation or this source tree) and
// applies it to the nodes already there. executableFolder ends with "/".
std::string udevRuleCommand(const std::string& executableFolder);

// One line for the user: which nodes were refused, why, and the command that mends it.
std::string accessDeniedText(const std::vector<std::string>& nodes, const std::string& command);

} // namespace velkaro
