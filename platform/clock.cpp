#include "platform/clock.h"

#include <numeric>
#include <thread>

namespace velkaro {

Milliseconds SystemClock::now() const {
    return std::chrono::duration_cast<Milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

void SystemClock::pause(Milliseconds d) {
    if (d.count() > 0) std::this_thread::sleep_for(d);
}

SystemClock& SystemClock::instance() {
    static SystemClock clock;
    return clock;
}

Milliseconds ManualClock::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

void ManualClock::pause(Milliseconds d) {
    std::lock_guard lock(mutex_);
    pauses_.push_back(d);
    now_ += d;
}

void ManualClock::advance(Milliseconds d) {
    std::lock_guard lock(mutex_);
    now_ += d;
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
