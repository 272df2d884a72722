// SPDX-License-Identifier: GPL-3.0-or-later
#include "links/device_events.h"

#include "links/device_family.h"
#include "platform/window_messages.h"
#include "protocol/apply_profile.h"
#include "protocol/status_decoder.h"

namespace velkaro {

// Turns device changes and expired timers into family openings, link state changes and display
// effects. The arrival of a receiver's interface only arms a timer, and onTimer opens the families
// once it fires; a removal reaches the families at once. An expired silence timer goes through
// silenceExpired, which marks the link offline unless an apply still holds it.
bool isReceiver2G4Interface(const std::string& name) {
    return isFamilyInterface(FamilyId::Wireless2G4, name);
}

bool isReceiver4KInterface(const std::string& name) {
    // Both 4K layouts share the product id.
    return isFamilyInterface(FamilyId::Wireless4K, name);
}

DeviceEvents::DeviceEvents(DeviceFamilies& families, LinkState& links, TimerService& timers, UiSink& ui,
                           const ApplyActivity& activity, Hooks hooks)
    : families_(families), links_(links), timers_(timers), ui_(ui), activity_(activity),
      hooks_(std::move(hooks)) {}

// The hook sees the change before the families do, whichever kind it is.
void DeviceEvents::onDeviceChange(const DeviceChange& change) {
    if (hooks_.bleDeviceChange) hooks_.bleDeviceChange(change);
    if (change.kind == DeviceChange::Kind::Arrival) {
        // One receiver brings several interfaces; each restarts the timer, so it opens once.
        if (isReceiver2G4Interface(change.interfaceName)) {
            timers_.killTimer(TIMER_REOPEN_RECEIVER);
            timers_.setTimer(TIMER_REOPEN_RECEIVER, kReopenDelayMs);
        }
        if (isReceiver4KInterface(change.interfaceName)) {
            timers_.killTimer(TIMER_REOPEN_4K_RECEIVER);
            timers_.setTimer(TIMER_REOPEN_4K_RECEIVER, kReopenDelayMs);
        }
        return;
    }
    // Every kind other than an arrival is handled as a removal.
    families_.removeInterface(change.interfaceName);
}

// Kills the timer first, so that it does not fire again by itself, then does nothing for a link
// without a flag or already offline.
void DeviceEvents::silenceExpired(int id, LinkKind link) {
    timers_.killTimer(id);
    std::atomic<int32_t>* flag = onlineFlagOf(links_, link);
    if (flag == nullptr || flag->load() == 0) return;
    const SilenceHold hold = activity_.silenceHold();
    // A hold without a set end: the link keeps its state, and no timer is armed here.
    if (hold.untilRestart) return;
    // Armed before the last apply ended: the link is held for the rest of the period. Waiting that
    // out instead of dropping the expiry, the link still goes offline on time whichever the window
    // carries out first, this expiry or the apply's own restart.
    if (hold.rest.count() > 0) {
        // The same id is armed again, so a rest of 400 leads back here after 400, and every check
        // is made anew.
        timers_.setTimer(id, int(hold.rest.count()));
        return;
    }
    std::vector<UiEffect> effects;
    if (markLink(links_, link, false, effects)) ui_.postEffects(std::move(effects));
}

// The timers handled here are killed when they fire and so run once, except the charging
// animation, which repeats.
bool DeviceEvents::onTimer(int id) {
    switch (id) {
    case TIMER_REOPEN_RECEIVER:
        timers_.killTimer(id);
        families_.family(FamilyId::Wireless2G4).openFamily();
        return true;
    case TIMER_REOPEN_4K_RECEIVER:
        // Arrival does not tell the two 4K layouts apart, so both families are opened.
        timers_.killTimer(id);
        families_.family(FamilyId::Wireless4K).openFamily();
        families_.family(FamilyId::Wireless4KAlt).openFamily();
        return true;
    case TIMER_LINK_2G4_TIMEOUT:
        silenceExpired(id, LinkKind::Wireless2G4);
        return true;
    case TIMER_LINK_4K_TIMEOUT:
        silenceExpired(id, LinkKind::Wireless4K);
        return true;
    case TIMER_LINK_4K_ALT_TIMEOUT:
        silenceExpired(id, LinkKind::Wireless4KAlt);
        return true;
    case TIMER_APPLY_DELAY:
        timers_.killTimer(id);
        ui_.postMessage(WM_APPLY_NOW);
        return true;
    case TIMER_SCROLL_SETTINGS:
        timers_.killTimer(id);
        ui_.postEffects({UiEffect::scrollToEnd(kSettingsColumn)});
        return true;
    case TIMER_CHARGE_ANIMATION:
        // Posts the value before stepping it: 0, 2 and so on up to 100; the next step, 102, goes
        // back to 0.
        ui_.postEffects({UiEffect::progress(kPowerProgress, chargeRing_)});
        chargeRing_ += kChargeRingStep;
        if (chargeRing_ > 100) chargeRing_ = 0;
        return true;
    case TIMER_BLE_SUBSCRIBE:
        timers_.killTimer(id);
        if (hooks_.bleSubscribe) hooks_.bleSubscribe();
        return true;
    case TIMER_BLE_CONNECTION:
        timers_.killTimer(id);
        if (hooks_.bleConnection) hooks_.bleConnection();
        return true;
    default:
        return false;
    }
}

} // namespace velkaro
