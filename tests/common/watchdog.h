// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Ends the test program when a step that should return at once blocks instead, so a missed
// wake-up fails the run rather than holding it until the CI limit.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace velkaro::testing {

class Watchdog {
  public:
    Watchdog(std::string what, std::chrono::seconds limit = std::chrono::seconds(20))
        : thread_([this, what = std::move(what), limit] {
              std::unique_lock lock(mutex_);
              if (done_.wait_for(lock, limit, [this] { return finished_; })) return;
              std::fprintf(stderr, "watchdog: %s did not end within %lld s\n", what.c_str(),
                           static_cast<long long>(limit.count()));
              std::abort();
          }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        done_.notify_all();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

  private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread thread_;
};

} // namespace velkaro::testing
