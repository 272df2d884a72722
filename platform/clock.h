// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One source of time for the protocol's pauses, the simulated mouse and the timers, so a test can
// move all of them together with a ManualClock.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace velkaro {

using Milliseconds = std::chrono::milliseconds;

class Clock {
  public:
    virtual ~Clock() = default;
    // Monotonic time since an arbitrary start.
    virtual Milliseconds now() const = 0;
    // The pause used for pacing: blocks the calling thread for d (a manual clock only advances).
    virtual void pause(Milliseconds d) = 0;
    // A clock whose time moves other than with real time (ManualClock) calls every listener after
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

// Test clock: pause() returns at once, advances the time and records the pause.
// Thread-safe; every member may be called from any thread.
class ManualClock final : public Clock {
  public:
    Milliseconds now() const override;
    void pause(Milliseconds d) override;
    void advance(Milliseconds d);
    std::vector<Milliseconds> pauses() const;
    Milliseconds totalPaused() const;
    void clearPauses();
    int addMoveListener(std::function<void()> listener) override;
    void removeMoveListener(int token) override;

  private:
    void moved();
    mutable std::mutex mutex_;
    Milliseconds now_{0};
    std::vector<Milliseconds> pauses_;
    std::mutex listenersMutex_;
    std::map<int, std::function<void()>> listeners_;
    int nextListener_ = 1;
};

} // namespace velkaro
