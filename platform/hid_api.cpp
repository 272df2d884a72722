// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/hid_api.h"

#include <chrono>
#include <thread>

namespace velkaro {

int HidDevice::readTimeout(uint8_t* data, size_t length, int timeoutMs) {
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + milliseconds(timeoutMs);
    for (;;) {
        const int got = read(data, length);
        if (got != 0 || timeoutMs == 0) return got;
        // The deadline is tested after the read, so a report already waiting is returned even when
        // time is up. A negative timeout skips the test and waits for a report or an error.
        if (timeoutMs > 0 && steady_clock::now() >= deadline) return 0;
        std::this_thread::sleep_for(milliseconds(10));
    }
}

} // namespace velkaro
