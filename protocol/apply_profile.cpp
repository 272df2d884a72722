// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/apply_profile.h"

#include "platform/window_messages.h"
#include "profiles/settings_store.h"
#include "protocol/apply_plan.h"
#include "protocol/command_sender.h"
#include "protocol/config_commands.h"

#include <array>

namespace velkaro {

namespace {

constexpr int kSilenceTimers[] = {TIMER_LINK_2G4_TIMEOUT, TIMER_LINK_4K_TIMEOUT, TIMER_LINK_4K_ALT_TIMEOUT};

// The fields a status report writes into both the current profile and lastApplied, each with the
// command that carries it to the mouse.
struct ReportedField {
    uint8_t command;
    int32_t ProfileRecord::*field;
};
constexpr ReportedField kReportedFields[] = {
    {kDpiSensorCode, &ProfileRecord::dpiStage},
    {kLightingCode, &ProfileRecord::lightingMode},
    {kPollingCode, &ProfileRecord::pollingRate},
};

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

    // Each reported field as lastApplied held it once its command had gone out (or, for a field
    // no command carries, when the plan was made): a value that differs at the end was reported
    // after the mouse received the command, so the mouse has it. A report that comes while its
    // own command is being written counts as earlier, which costs at worst one repeated command.
    std::array<int32_t, std::size(kReportedFields)> afterSend{};
    for (size_t i = 0; i < afterSend.size(); ++i)
        afterSend[i] = last.*kReportedFields[i].field;

    for (const CommandBuffer& command : plan) {
        if (progress) progress({result.commandsSent, plan.size(), &command});
        sender.sendCommand(command);
        ++result.commandsSent;
        for (size_t i = 0; i < afterSend.size(); ++i) {
            if (kReportedFields[i].command != command.code()) continue;
            store.editLastApplied(
                [&](const ProfileRecord& l) { afterSend[i] = l.*kReportedFields[i].field; });
        }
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
    // What the mouse reported after its command went out stays as reported, so it is not sent
    // back to the mouse next time.
    // Named in the capture: clang before 16 cannot capture a structured binding.
    store.editLastApplied([&, &applied = sent](ProfileRecord& l) {
        std::array<int32_t, std::size(kReportedFields)> reported{};
        for (size_t i = 0; i < reported.size(); ++i)
            reported[i] = l.*kReportedFields[i].field;
        l = applied;
        for (size_t i = 0; i < reported.size(); ++i)
            if (reported[i] != afterSend[i]) l.*kReportedFields[i].field = reported[i];
    });
    ui.postEffects({UiEffect::hide(kApplyRing)});
    return result;
}

} // namespace velkaro
