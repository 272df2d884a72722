// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The apply worker: one thread with its own blocking message queue, so the seconds of paced writes
// of an apply never block the window. WM_APPLY_REQUEST runs one apply when a link is online; every other
// message is dropped; WM_QUIT ends the thread once the messages before it are served.
//
// Threads: post() from any thread (the main window forwards WM_APPLY_NOW here); start() and stop() from the
// owner. The queue is under its own mutex; the store, the sender and the link flags are safe to use
// from here by their own design.

#include "platform/clock.h"
#include "platform/ui_sink.h"
#include "platform/window_messages.h"
#include "protocol/apply_profile.h"
#include "protocol/link_state.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

namespace velkaro {

class SettingsStore;
class CommandSender;

inline constexpr uint32_t kWorkerQuit = 0x0012; // WM_QUIT

class ApplyWorker {
  public:
    ApplyWorker(SettingsStore& store, CommandSender& sender, LinkState& links, UiSink& ui, Clock& clock);
    ~ApplyWorker(); // stops and joins
    ApplyWorker(const ApplyWorker&) = delete;
    ApplyWorker& operator=(const ApplyWorker&) = delete;

    // Starts the thread once; false when it already runs or could not be started.
    bool start();
    // PostThreadMessage: queued for the worker; false when the worker is not running.
    bool post(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0);
    // The main window's handling of WM_APPLY_NOW: forwarded unchanged as the thread message WM_APPLY_REQUEST.
    bool forwardApplyNow(uintptr_t wParam = 0, intptr_t lParam = 0) {
        return post(WM_APPLY_REQUEST, wParam, lParam);
    }
    // Posts WM_QUIT and waits without a time limit: the apply in progress, and any request queued
    // before, is finished first.
    void stop();
    bool running() const;

    // Read by the page's timer handler: stale silence timers are ignored while this says so.
    const ApplyActivity& activity() const { return activity_; }
    void setProgress(ApplyProgress progress);
    // Called on the worker thread once each WM_APPLY_REQUEST is served: its wParam (so a requester can
    // tell its own), whether a link was online to take it, and what the apply did.
    using Finished = std::function<void(uintptr_t wParam, bool applied, const ApplyResult& result)>;
    void setFinished(Finished finished);

    // For tests and diagnostics.
    uint64_t appliesRun() const;
    uint64_t requestsDropped() const;
    // Waits until the queue is empty and no message is being handled; false on timeout.
    bool waitIdle(std::chrono::milliseconds timeout) const;

  private:
    struct Message {
        uint32_t message;
        uintptr_t wParam;
        intptr_t lParam;
    };
    void run();
    bool anyLinkUp() const;

    SettingsStore& store_;
    CommandSender& sender_;
    LinkState& links_;
    UiSink& ui_;
    ApplyActivity activity_;

    mutable std::mutex mutex_;
    mutable std::condition_variable wake_;
    mutable std::condition_variable idle_;
    std::deque<Message> queue_;
    bool busy_ = false;
    bool accepting_ = false;
    uint64_t applies_ = 0;
    uint64_t dropped_ = 0;
    ApplyProgress progress_;
    Finished finished_;
    std::thread thread_;
    std::mutex lifecycleMutex_; // start and stop
};

} // namespace velkaro
