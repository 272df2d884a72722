// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ui_timers.h"

#include <algorithm>

namespace velkaro::ui {

// Keeps the armed timers in one map and serves them with a single Qt timer aimed at the earliest
// due time. Changing the entries calls reschedule to aim it again; when it expires, fireDue runs
// what is due and the timer is aimed anew. With a clock set by useClock the Qt timer stays stopped
// and the caller runs fireDue.
UiTimers& UiTimers::instance() {
    static UiTimers timers;
    return timers;
}

UiTimers::UiTimers() {
    wakeup_.setSingleShot(true);
    wakeup_.setTimerType(Qt::PreciseTimer);
    connect(&wakeup_, &QTimer::timeout, this, [this] {
        fireDue(now());
        reschedule();
    });
}

Milliseconds UiTimers::now() const {
    return clock_ ? clock_->now() : SystemClock::instance().now();
}

void UiTimers::set(const void* owner, int id, int intervalMs, bool periodic, Callback callback) {
    const Milliseconds interval(std::max(0, intervalMs));
    // Arming an owner and id again replaces the entry, with a new due time and a new place among
    // equals.
    entries_[{owner, id}] = Entry{now() + interval, interval, periodic, std::move(callback), ++serial_};
    reschedule();
}

bool UiTimers::kill(const void* owner, int id) {
    const bool had = entries_.erase({owner, id}) != 0;
    reschedule();
    return had;
}

void UiTimers::killAll(const void* owner) {
    std::erase_if(entries_, [owner](const auto& e) { return e.first.first == owner; });
    reschedule();
}

void UiTimers::clear() {
    entries_.clear();
    reschedule();
}

bool UiTimers::isArmed(const void* owner, int id) const {
    return entries_.count({owner, id}) != 0;
}

std::optional<Milliseconds> UiTimers::dueIn(const void* owner, int id) const {
    const auto it = entries_.find({owner, id});
    if (it == entries_.end()) return std::nullopt;
    // Negative when the entry is overdue.
    return it->second.due - now();
}

void UiTimers::useClock(const Clock* clock) {
    clock_ = clock;
    // Entries armed on the other clock would fire at meaningless times.
    entries_.clear();
    reschedule();
}

std::optional<Milliseconds> UiTimers::nextDue() const {
    std::optional<Milliseconds> earliest;
    for (const auto& [key, e] : entries_)
        if (!earliest || e.due < *earliest) earliest = e.due;
    return earliest;
}

void UiTimers::fireDue(Milliseconds until) {
    for (;;) {
        // Searched afresh each round, because a callback may add or remove entries.
        auto next = entries_.end();
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->second.due > until) continue;
            if (next == entries_.end() || it->second.due < next->second.due ||
                (it->second.due == next->second.due && it->second.serial < next->second.serial))
                next = it;
        }
        if (next == entries_.end()) return;
        // Copied, since the entry may be erased or replaced while the callback runs.
        Callback callback = next->second.callback;
        // The next time counts from the due time, not from now: due at 100 with interval 100,
        // fireDue(350) runs it for 100, 200 and 300 and leaves it due at 400.
        if (next->second.periodic) {
            // A zero period would spin forever.
            next->second.due += std::max(next->second.interval, Milliseconds(1));
            next->second.serial = ++serial_;
        } else {
            entries_.erase(next);
        }
        if (callback) callback();
    }
}

void UiTimers::reschedule() {
    if (clock_ || entries_.empty()) {
        wakeup_.stop();
        return;
    }
    Milliseconds earliest = entries_.begin()->second.due;
    for (const auto& [key, e] : entries_)
        earliest = std::min(earliest, e.due);
    const auto wait = std::max<long long>(0, (earliest - now()).count());
    // An overdue entry waits 0. The cap of 1 << 30 ms, about 12 days, keeps the value within int;
    // a wakeup that comes early fires nothing and waits again.
    wakeup_.start(static_cast<int>(std::min<long long>(wait, 1 << 30)));
}

} // namespace velkaro::ui
