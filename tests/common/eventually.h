// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A bounded wait for another thread's progress: the deadline only guards against a hang, so it is
// far longer than any step should take.

#include <chrono>
#include <thread>

namespace velkaro::testing {

// How long a wait for another thread's progress may take before the test fails instead of hanging.
inline constexpr std::chrono::seconds kProgressLimit{10};

template <class F>
bool eventually(F&& condition, std::chrono::steady_clock::duration limit = kProgressLimit,
                std::chrono::steady_clock::duration poll = std::chrono::milliseconds(1)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(poll);
    }
    return true;
}

} // namespace velkaro::testing
