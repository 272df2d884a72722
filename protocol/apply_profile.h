// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One complete apply of the current profile: the silence timers stopped, the apply ring shown, the
// commands of the changed groups (or all of them after a profile switch) sent, the timers started
// again, the settings saved, and lastApplied set to what was sent, except the fields the mouse
// reported after their command had gone out, which keep the reported value.

#include "platform/clock.h"
#include "platform/ui_sink.h"
#include "protocol/link_state.h"

#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>

namespace velkaro {

class SettingsStore;
class CommandSender;

inline constexpr const char* kApplyRing = "ms_2_apply_ring";

// Whether an apply holds the links up. Written by the worker thread, read by the page's timer
// handler on the user-interface thread. The stop of the silence timers is posted, so one may still
// fire during an apply; so may one armed by a status report before the restart posted at the end
// has been carried out. Neither may take a link offline, and the second may not simply be dropped
// either: whatever the threads' order, a link goes offline 6 s after the later of its last report
// and the end of the last apply.
//
// applyProfile records the end before it posts the restart, so the window always arms that restart
// at or after the end it belongs to, and the restart's own expiry is never held.
struct SilenceHold {
    // An apply runs: the restart it posts after its end arms the timer again.
    bool untilRestart = false;
    // Otherwise what is left of the silence period that followed the end of the last apply;
    // zero when the link may go offline now.
    Milliseconds rest{0};
};

class ApplyActivity {
  public:
    explicit ApplyActivity(Clock& clock) : clock_(clock) {}
    void begin();
    void finish();
    bool inProgress() const;
    // When the last apply ended; empty before the first one has.
    std::optional<Milliseconds> endedAt() const;
    // Asked by a silence timer that has just expired.
    SilenceHold silenceHold() const;

  private:
    Clock& clock_;
    mutable std::mutex mutex_;
    bool inProgress_ = false;
    std::optional<Milliseconds> endedAt_;
};

struct ApplyStep {
    size_t index = 0; // commands sent so far
    size_t total = 0;
    const CommandBuffer* command = nullptr; // the one about to be sent; null once all are sent
};
using ApplyProgress = std::function<void(const ApplyStep&)>;

struct ApplyResult {
    bool full = false;
    size_t commandsSent = 0;
    bool saved = false;
};

ApplyResult applyProfile(SettingsStore& store, CommandSender& sender, UiSink& ui,
                         const ApplyProgress& progress = {}, ApplyActivity* activity = nullptr);

} // namespace velkaro
