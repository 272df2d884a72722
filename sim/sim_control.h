// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Commands that act on the simulated receivers of a running program, one per line, so that tests
// and demonstrations can plug and unplug them without hardware (VELKARO_SIM_CONTROL names a FIFO
// the program reads them from):
//   plug 4k | unplug 4k        (also 2g4, 4kalt, ble: the mouse over Bluetooth LE, and wired: its
//                              cable)
//   battery 80 [charging]      the mouse reports this level
//   reports off | reports on   the mouse falls silent or talks again
//   deny on | deny off         the receivers' nodes refuse this user (no udev rule), or open again

#include "sim/simulated_hid.h"

#include <string>
#include <string_view>

namespace velkaro {

// Carries out one command line; false (error filled) for a line it does not understand.
bool runSimCommand(SimulatedHid& hid, std::string_view line, std::string& error);

} // namespace velkaro
