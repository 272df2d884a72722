// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window's queue as the driver library sees it: a post record whose posts any thread may
// make, and a pump on the test thread that hands WM_DRIVER_STATE and WM_DRIVER_REPORT to the wired
// link as the window does. Reports never pumped are freed at the end, as a window drops them.

#include "links/driver_link.h"
#include "platform/window_messages.h"

#include "velkaro/post_target.h"

#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace velkaro::testing {

class WindowQueue {
  public:
    struct Message {
        uint32_t message;
        uintptr_t wParam;
    };

    WindowQueue() = default;
    ~WindowQueue() {
        for (const Message& m : queue_)
            if (m.message == WM_DRIVER_REPORT) freeDriverReport(m.wParam);
    }
    WindowQueue(const WindowQueue&) = delete;
    WindowQueue& operator=(const WindowQueue&) = delete;

    const VelkaroPostTarget& target() const { return target_; }

    size_t size() const {
        std::lock_guard lock(mutex_);
        return queue_.size();
    }
    // Takes every message posted so far off the queue, the reports' bytes copied and freed.
    std::vector<Message> take(std::vector<std::vector<uint8_t>>* reports = nullptr) {
        std::deque<Message> taken;
        {
            std::lock_guard lock(mutex_);
            taken.swap(queue_);
        }
        for (const Message& m : taken)
            if (m.message == WM_DRIVER_REPORT) {
                if (reports) {
                    const auto* p = reinterpret_cast<const uint8_t*>(m.wParam);
                    reports->emplace_back(p, p + kDriverReportLength);
                }
                freeDriverReport(m.wParam);
            }
        return {taken.begin(), taken.end()};
    }
    // Hands everything posted so far to the link; returns the number of messages.
    size_t pump(DriverLink& link) {
        std::deque<Message> taken;
        {
            std::lock_guard lock(mutex_);
            taken.swap(queue_);
        }
        for (const Message& m : taken) {
            if (m.message == WM_DRIVER_STATE) link.onDriverState(m.wParam);
            if (m.message == WM_DRIVER_REPORT) link.onDriverReport(m.wParam);
        }
        return taken.size();
    }
    // Waits until `count` messages are queued; false after the timeout.
    bool waitFor(size_t count, std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) const {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (size() < count) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

  private:
    static void post(void* context, uint32_t message, uintptr_t wParam, intptr_t) {
        auto* self = static_cast<WindowQueue*>(context);
        std::lock_guard lock(self->mutex_);
        self->queue_.push_back({message, wParam});
    }

    mutable std::mutex mutex_;
    std::deque<Message> queue_;
    VelkaroPostTarget target_{&WindowQueue::post, this};
};

} // namespace velkaro::testing
