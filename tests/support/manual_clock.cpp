// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/manual_clock.h"

#include <numeric>

namespace velkaro {

Milliseconds ManualClock::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

void ManualClock::pause(Milliseconds d) {
    {
        std::lock_guard lock(mutex_);
        pauses_.push_back(d);
        now_ += d;
    }
    moved();
}

void ManualClock::advance(Milliseconds d) {
    {
        std::lock_guard lock(mutex_);
        now_ += d;
    }
    moved();
}

int ManualClock::addMoveListener(std::function<void()> listener) {
    std::lock_guard lock(listenersMutex_);
    const int token = nextListener_++;
    listeners_[token] = std::move(listener);
    return token;
}

void ManualClock::removeMoveListener(int token) {
    std::lock_guard lock(listenersMutex_);
    listeners_.erase(token);
}

void ManualClock::moved() {
    // Copied, so a listener may take locks that a thread adding or removing one holds.
    std::vector<std::function<void()>> listeners;
    {
        std::lock_guard lock(listenersMutex_);
        for (auto& [token, l] : listeners_)
            listeners.push_back(l);
    }
    for (auto& l : listeners)
        l();
}

std::vector<Milliseconds> ManualClock::pauses() const {
    std::lock_guard lock(mutex_);
    return pauses_;
}

Milliseconds ManualClock::totalPaused() const {
    std::lock_guard lock(mutex_);
    return std::accumulate(pauses_.begin(), pauses_.end(), Milliseconds{0});
}

void ManualClock::clearPauses() {
    std::lock_guard lock(mutex_);
    pauses_.clear();
}

} // namespace velkaro
