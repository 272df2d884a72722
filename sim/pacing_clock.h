// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A clock whose pauses are fifty times shorter than the system clock's, so that tests and
// demonstrations on the simulated mouse need not wait seconds per command. The wiring gives it to
// the simulation only (VELKARO_SIM_FAST); a real device always gets the system clock.

#include "platform/clock.h"

namespace velkaro {

Clock& fastPacingClock();

} // namespace velkaro
