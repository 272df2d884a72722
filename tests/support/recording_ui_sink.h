// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A UiSink for tests and benchmarks.

#include "platform/ui_sink.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace velkaro {

// Records everything posted, in order, from any thread.
class RecordingUiSink final : public UiSink {
  public:
    struct Message {
        uint32_t message;
        uintptr_t wParam;
        intptr_t lParam;
        bool operator==(const Message&) const = default;
    };
    void postMessage(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0) override {
        std::lock_guard lock(mutex_);
        messages_.push_back({message, wParam, lParam});
        batches_.push_back({UiEffect::message(message, wParam, lParam)});
    }
    void postEffects(std::vector<UiEffect> effects) override {
        std::lock_guard lock(mutex_);
        batches_.push_back(std::move(effects));
    }
    std::vector<Message> messages() const {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    // Every effect in posting order; a posted message appears as a PostMessage effect.
    std::vector<UiEffect> effects() const {
        std::lock_guard lock(mutex_);
        std::vector<UiEffect> all;
        for (const auto& b : batches_)
            all.insert(all.end(), b.begin(), b.end());
        return all;
    }
    std::vector<std::vector<UiEffect>> batches() const {
        std::lock_guard lock(mutex_);
        return batches_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        messages_.clear();
        batches_.clear();
    }

  private:
    mutable std::mutex mutex_;
    std::vector<Message> messages_;
    std::vector<std::vector<UiEffect>> batches_;
};

} // namespace velkaro
