#include "protocol/apply_profile.h"

#include "platform/window_messages.h"
#include "profiles/settings_store.h"
#include "protocol/apply_plan.h"
#include "protocol/command_sender.h"

namespace velkaro {

namespace {

constexpr int kSilenceTimers[] = {TIMER_LINK_2G4_TIMEOUT, TIMER_LINK_4K_TIMEOUT, TIMER_LINK_4K_ALT_TIMEOUT};

} // namespace

void ApplyActivity::begin() {
    std::lock_guard lock(mutex_);
    inProgress_ = true;
}

void ApplyActivity::finish() {
    std::lock_guard lock(mutex_);
    endedAt_ = clock_.now();
    inProgress_ = false;
}

bool ApplyActivity::inProgress() const {
    std::lock_guard lock(mutex_);
    return inProgress_;
}

std::optional<Milliseconds> ApplyActivity::endedAt() const {
    std::lock_guard lock(mutex_);
    return endedAt_;
}

SilenceHold ApplyActivity::silenceHold() const {
    constexpr Milliseconds period(kLinkSilenceMs);
    std::lock_guard lock(mutex_);
    if (inProgress_) return {true};
    if (!endedAt_) return {};
    const Milliseconds since = clock_.now() - *endedAt_;
    return {false, since < period ? period - since : Milliseconds(0)};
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

    // The end first, so the window can only arm this restart after the end it belongs to.
    if (activity) activity->finish();
    {
        std::vector<UiEffect> restart;
        for (int id : kSilenceTimers)
            restart.push_back(UiEffect::startTimer(id, kLinkSilenceMs));
        ui.postEffects(std::move(restart));
    }

    result.saved = store.saveSettings();
    // Edits made while the commands went out were not sent; they stay different from lastApplied.
    store.setLastApplied(sent);
    ui.postEffects({UiEffect::hide(kApplyRing)});
    return result;
}

} // namespace velkaro
