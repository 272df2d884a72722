// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Set once by the main window's teardown; every HID reader polls it and ends when it is set.

#include <atomic>
#include <cstdint>

namespace velkaro {

extern std::atomic<int32_t> exitFlag;

} // namespace velkaro
