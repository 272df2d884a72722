#include "protocol/apply_profile.h"

#include "platform/window_messages.h"
#include "profiles/settings_store.h"
#include "protocol/apply_plan.h"
#include "protocol/command_sender.h"

namespace velkaro {

namespace {

constexpr int kSilenceTimers[] = {TIMER_LINK_2G4_TIMEOUT, TIMER_LINK_4K_TIMEOUT, TIMER_LINK_4K_ALT_TIMEOUT};

} // namespace

bool ApplyActivity::silenceSuppressed() const {
    if (inProgress_.load()) return true;
    if (!ended_.load()) return false;
    return clock_.now().count() - endedAtMs_.load() < kLinkSilenceMs;
}

ApplyResult applyProfile(SettingsStore& store, CommandSender& sender, UiSink& ui,
                         const ApplyProgress& progress, ApplyActivity* activity) {
    if (activity) activity->begin();
    {
        std::vector<UiEffect> start;
        for (int id : kSilenceTimers)
            start.push_back(UiEffect::stopTimer(id));
        start.push_back(UiEffect::show(kApplyRing));
        ui.postEffects(std::move(start));
    }

    ApplyResult result;
    // The flag goes with the copy it applies to: a profile switch after this point sets it again
    // and gets its own full apply. Taking it first means a switch in between costs at most one
    // extra full apply, never a lost one.
    result.full = store.takeFullApplyPending();
    // One copy of both: a status report edits current and lastApplied together, and a plan made
    // from one side before it and the other after would send the mouse back what it just reported.
    const auto [sent, last] = store.currentAndLastAppliedCopy();
    const std::vector<CommandBuffer> plan = planApply(sent, last, result.full);

    for (const CommandBuffer& command : plan) {
        if (progress) progress({result.commandsSent, plan.size(), &command});
        sender.sendCommand(command);
        ++result.commandsSent;
    }
    if (progress) progress({result.commandsSent, plan.size(), nullptr});

    {
        std::vector<UiEffect> restart;
        for (int id : kSilenceTimers)
            restart.push_back(UiEffect::startTimer(id, kLinkSilenceMs));
        ui.postEffects(std::move(restart));
    }
    if (activity) activity->finish();

    result.saved = store.saveSettings();
    // Edits made while the commands went out were not sent; they stay different from lastApplied.
    store.setLastApplied(sent);
    ui.postEffects({UiEffect::hide(kApplyRing)});
    return result;
}

} // namespace velkaro
