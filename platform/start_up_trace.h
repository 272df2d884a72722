// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where a start's time goes: the program marks the end of each phase from main to its first frame
// on the screen, and under VELKARO_DEBUG the table is printed once that frame is shown (one line a
// phase: "start-up: <phase> <ms of the phase> <ms since main>"). The time before main (the
// dynamic loader, static constructors) is read from the kernel's record of the process start, to
// the clock tick. A mark costs one clock read; marks come from the user-interface thread only.

#include <string>
#include <vector>

namespace velkaro::startup {

struct Phase {
    std::string name;
    double millisecondsSinceMain = 0;
};

// Starts the clock; the first call of main. Marks before it count from the first mark.
void begin();
void mark(const char* phase);
// The phases so far, in order.
std::vector<Phase> phases();
// Ends the trace (later marks are dropped) and prints the table when diagnostic lines are on.
void report();

} // namespace velkaro::startup
