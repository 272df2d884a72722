// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One source of time for the protocol's pauses, the simulated mouse and the timers, so a test can
// move all of them together with a clock of its own.

#include <chrono>
#include <condition_variable>
#include <functional>

namespace velkaro {

using Milliseconds = std::chrono::milliseconds;

class Clock {
  public:
    virtual ~Clock() = default;
    // Monotonic time since an arbitrary start.
    virtual Milliseconds now() const = 0;
    // The pause used for pacing: blocks the calling thread for d (a manual clock only advances).
    virtual void pause(Milliseconds d) = 0;
    // A clock whose time moves other than with real time (a test's) calls every listener after
    // each move, on the moving thread and with no lock of its own held, so that a thread waiting
    // for one of its times looks again. A clock that follows real time never calls them.
    virtual int addMoveListener(std::function<void()> listener) {
        (void)listener;
        return 0;
    }
    virtual void removeMoveListener(int token) { (void)token; }
};

class SystemClock final : public Clock {
  public:
    Milliseconds now() const override;
    void pause(Milliseconds d) override;
    static SystemClock& instance();
};

} // namespace velkaro
