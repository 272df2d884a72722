// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The clock whose pauses pace the commands. With the simulated mouse and VELKARO_SIM_FAST set the
// pauses are fifty times shorter, so tests and demonstrations need not wait seconds per command;
// a real device always gets the system clock.

#include "platform/clock.h"

namespace velkaro {

bool simFastRequested();
Clock& pacingClock(bool simulated);

} // namespace velkaro
