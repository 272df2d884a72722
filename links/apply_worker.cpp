// SPDX-License-Identifier: GPL-3.0-or-later
#include "links/apply_worker.h"

#include "platform/window_messages.h"
#include "profiles/settings_store.h"

#include <system_error>

namespace velkaro {

ApplyWorker::ApplyWorker(SettingsStore& store, CommandSender& sender, LinkState& links, UiSink& ui,
                         Clock& clock)
    : store_(store), sender_(sender), links_(links), ui_(ui), activity_(clock) {}

ApplyWorker::~ApplyWorker() {
    stop();
}

bool ApplyWorker::start() {
    std::lock_guard life(lifecycleMutex_);
    if (thread_.joinable()) return false;
    {
        std::lock_guard lock(mutex_);
        queue_.clear();
        accepting_ = true;
    }
    // Thread creation can fail under resource limits; the program then runs without applies.
    std::thread t;
    try {
        t = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        std::lock_guard lock(mutex_);
        accepting_ = false;
        return false;
    }
    thread_ = std::move(t);
    return true;
}

bool ApplyWorker::post(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    {
        std::lock_guard lock(mutex_);
        if (!accepting_) return false;
        queue_.push_back({message, wParam, lParam});
        if (message == kWorkerQuit) accepting_ = false;
    }
    wake_.notify_one();
    return true;
}

void ApplyWorker::stop() {
    std::lock_guard life(lifecycleMutex_);
    if (!thread_.joinable()) return;
    post(kWorkerQuit);
    thread_.join();
}

bool ApplyWorker::running() const {
    std::lock_guard lock(mutex_);
    return accepting_;
}

void ApplyWorker::setProgress(ApplyProgress progress) {
    std::lock_guard lock(mutex_);
    progress_ = std::move(progress);
}

void ApplyWorker::setFinished(Finished finished) {
    std::lock_guard lock(mutex_);
    finished_ = std::move(finished);
}

uint64_t ApplyWorker::appliesRun() const {
    std::lock_guard lock(mutex_);
    return applies_;
}

uint64_t ApplyWorker::requestsDropped() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

bool ApplyWorker::waitIdle(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, timeout, [this] { return queue_.empty() && !busy_; });
}

bool ApplyWorker::anyLinkUp() const {
    return links_.wiredState.load() == 1 || links_.online2G4.load() == 1 || links_.online4K.load() == 1 ||
           links_.online4KAlt.load() == 1 || links_.bleOnline.load() == 1;
}

void ApplyWorker::run() {
    for (;;) {
        Message m;
        ApplyProgress progress;
        Finished finished;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return !queue_.empty(); });
            m = queue_.front();
            queue_.pop_front();
            busy_ = true;
            progress = progress_;
            finished = finished_;
        }
        if (m.message == kWorkerQuit) {
            std::lock_guard lock(mutex_);
            busy_ = false;
            idle_.notify_all();
            return;
        }
        bool applied = false;
        bool dropped = false;
        if (m.message == WM_APPLY_REQUEST) {
            ApplyResult result;
            if (anyLinkUp()) {
                result = applyProfile(store_, sender_, ui_, progress, &activity_);
                applied = true;
            } else {
                // Nobody to send to, but the edits must not be lost at exit.
                result.saved = store_.saveIfChanged();
                dropped = true;
            }
            if (finished) finished(m.wParam, applied, result);
        }
        std::lock_guard lock(mutex_);
        if (applied) ++applies_;
        if (dropped) ++dropped_;
        busy_ = false;
        if (queue_.empty()) idle_.notify_all();
    }
}

} // namespace velkaro
