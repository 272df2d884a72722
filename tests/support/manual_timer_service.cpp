// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/manual_timer_service.h"

#include <algorithm>

namespace velkaro {

void ManualTimerService::setTimer(int id, int intervalMs, bool periodic) {
    timers_[id] = Armed{clock_.now() + Milliseconds(intervalMs), Milliseconds(intervalMs), periodic};
}

void ManualTimerService::killTimer(int id) {
    timers_.erase(id);
}

std::optional<Milliseconds> ManualTimerService::dueIn(int id) const {
    auto it = timers_.find(id);
    if (it == timers_.end()) return std::nullopt;
    return it->second.due - clock_.now();
}

void ManualTimerService::advance(Milliseconds d) {
    const Milliseconds end = clock_.now() + d;
    for (;;) {
        auto next = timers_.end();
        for (auto it = timers_.begin(); it != timers_.end(); ++it)
            if (it->second.due <= end && (next == timers_.end() || it->second.due < next->second.due))
                next = it;
        if (next == timers_.end()) break;
        const int id = next->first;
        const Milliseconds due = next->second.due;
        // One reading: another thread may move the same clock in between.
        if (const Milliseconds now = clock_.now(); due > now) clock_.advance(due - now);
        if (next->second.periodic) {
            // Guard against a zero period spinning forever.
            next->second.due = due + std::max(next->second.interval, Milliseconds(1));
        } else {
            timers_.erase(next);
        }
        if (handler_) handler_(id);
    }
    if (const Milliseconds now = clock_.now(); end > now) clock_.advance(end - now);
}

} // namespace velkaro
