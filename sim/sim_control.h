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

// Opens the control FIFO for reading without blocking, only when it is a FIFO of the user's own
// that no other user may write (anyone who can write it drives the simulated mouse). It is opened
// for reading and writing, so it never reads as ended when a writer leaves and is never opened
// again. -1 with why filled otherwise: a regular file, a device (/dev/zero), another user's FIFO.
int openSimControlFifo(const std::string& path, std::string& why);

// Splits what the FIFO delivers into command lines of at most kMaxLine bytes; a longer line is
// dropped whole (up to its newline) without being kept in memory.
class SimControlLines {
  public:
    static constexpr size_t kMaxLine = 256;
    // Calls onLine for every complete line in data, in order; onTooLong once per dropped line.
    template <class OnLine> void feed(std::string_view data, OnLine&& onLine);
    size_t pendingBytes() const { return pending_.size(); }
    size_t droppedLines() const { return dropped_; }

  private:
    std::string pending_;
    bool discarding_ = false;
    size_t dropped_ = 0;
};

template <class OnLine> void SimControlLines::feed(std::string_view data, OnLine&& onLine) {
    while (!data.empty()) {
        const size_t newline = data.find('\n');
        const std::string_view part = data.substr(0, newline);
        if (!discarding_) {
            if (pending_.size() + part.size() > kMaxLine) {
                pending_.clear();
                discarding_ = true;
                ++dropped_;
            } else {
                pending_.append(part);
            }
        }
        if (newline == std::string_view::npos) return;
        if (!discarding_) onLine(std::string_view(pending_));
        pending_.clear();
        discarding_ = false;
        data.remove_prefix(newline + 1);
    }
}

// Carries out one command line; false (error filled) for a line it does not understand.
bool runSimCommand(SimulatedHid& hid, std::string_view line, std::string& error);

} // namespace velkaro
