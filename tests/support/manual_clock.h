// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/clock.h"

#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace velkaro {

// A clock for tests and benchmarks: pause() returns at once, advances the time and records the pause.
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
