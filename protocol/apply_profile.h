#pragma once
// One complete apply of the current profile: the silence timers stopped, the apply ring shown, the
// commands of the changed groups (or all of them after a profile switch) sent, the timers started
// again, the settings saved, and lastApplied set to exactly what was sent.

#include "platform/clock.h"
#include "platform/ui_sink.h"
#include "protocol/link_state.h"

#include <atomic>
#include <cstddef>
#include <functional>

namespace velkaro {

class SettingsStore;
class CommandSender;

inline constexpr const char* kApplyRing = "ms_2_apply_ring";

// Whether an apply keeps the links from going silent. Set by the worker thread, read by the page's
// timer handler on the user-interface thread. The stop of the silence timers is posted, so one may
// still fire during an apply; so may one armed by a status report before the restart posted at the
// end has been carried out. Either expiry is stale and must not take a link offline.
class ApplyActivity {
  public:
    explicit ApplyActivity(Clock& clock) : clock_(clock) {}
    void begin() { inProgress_.store(true); }
    void finish() {
        endedAtMs_.store(clock_.now().count());
        ended_.store(true);
        inProgress_.store(false);
    }
    bool inProgress() const { return inProgress_.load(); }
    bool silenceSuppressed() const;

  private:
    Clock& clock_;
    std::atomic<bool> inProgress_{false};
    std::atomic<bool> ended_{false};
    std::atomic<int64_t> endedAtMs_{0};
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
