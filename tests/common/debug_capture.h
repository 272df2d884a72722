// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Collects the debug log's lines while it lives, from every thread.

#include "platform/debug_log.h"

#include <mutex>
#include <string>
#include <vector>

namespace velkaro::testing {

class DebugCapture {
  public:
    DebugCapture() {
        setDebugSink([this](const std::string& line) {
            std::lock_guard lock(mutex_);
            lines_.push_back(line);
        });
    }
    ~DebugCapture() { setDebugSink({}); }
    DebugCapture(const DebugCapture&) = delete;
    DebugCapture& operator=(const DebugCapture&) = delete;

    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // The first line holding every one of the parts, empty when none does.
    std::string find(const std::vector<std::string>& parts) const {
        for (const std::string& line : lines()) {
            bool all = true;
            for (const std::string& part : parts)
                all = all && line.find(part) != std::string::npos;
            if (all) return line;
        }
        return {};
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

} // namespace velkaro::testing
