// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/battery_watch.h"

#include "platform/window_messages.h"

namespace velkaro {

namespace {

// Turns decoded battery reports into window messages. onBattery extracts the level, asks the rule
// whether to warn and posts a notice packed into the two message parameters, which
// decodeBatteryNotice unpacks. The last level, the last notice and the rule's state are shared by
// the reporting threads under one mutex.
constexpr intptr_t kCharging = 1;
constexpr intptr_t kLowBattery = 2;

// The level a report tells, if any: a full battery is 100; the mouse may send 0 while charging.
std::optional<int> reportedLevel(const StatusMeaning& m) {
    switch (m.battery) {
    case BatteryState::Full:
        return 100;
    case BatteryState::Charging:
        if (m.level >= 1 && m.level <= 100) return m.level;
        return std::nullopt;
    case BatteryState::OnBattery:
        if (m.showsLevel) return m.level;
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

bool LowBatteryRule::onReport(BatteryState state, std::optional<int> level) {
    if (state != BatteryState::OnBattery) {
        warned_ = false;
        return false;
    }
    if (!level) return false;
    if (*level > kLowBatteryLevel) {
        warned_ = false;
        return false;
    }
    if (warned_) return false;
    warned_ = true;
    return true;
}

std::pair<uintptr_t, intptr_t> encodeBatteryNotice(const BatteryNotice& n) {
    // Level -1 travels as UINTPTR_MAX; decoding turns it, like anything above 100, back into -1.
    const intptr_t flags = (n.charging ? kCharging : 0) | (n.lowBattery ? kLowBattery : 0);
    return {uintptr_t(n.level < 0 ? UINTPTR_MAX : uintptr_t(n.level)), flags};
}

BatteryNotice decodeBatteryNotice(uintptr_t wParam, intptr_t lParam) {
    BatteryNotice n;
    n.level = wParam <= 100 ? int(wParam) : -1;
    n.charging = (lParam & kCharging) != 0;
    n.lowBattery = (lParam & kLowBattery) != 0;
    return n;
}

void BatteryWatch::onBattery(LinkKind, const StatusMeaning& m) {
    if (m.kind != StatusKind::Battery) return;
    const std::optional<int> level = reportedLevel(m);
    std::lock_guard lock(mutex_);
    const bool warn = rule_.onReport(m.battery, level);
    // The level outlives reports without one: after 40, a charging report of 0 still shows 40.
    if (level) level_ = *level;
    if (!level && m.battery == BatteryState::OnBattery) return; // nothing new to show
    BatteryNotice notice;
    notice.level = level_;
    notice.charging = m.battery == BatteryState::Charging;
    if (!warn && posted_ == notice) return;
    posted_ = notice;
    // Set after posted_ is stored, so the stored notice never carries the warning. A second report
    // of 15 after the warning at 15 then compares equal and posts nothing.
    notice.lowBattery = warn;
    // Posted under the lock, so the window gets the notices in the order they were decided.
    const auto [wParam, lParam] = encodeBatteryNotice(notice);
    ui_.postMessage(WM_BATTERY_STATUS, wParam, lParam);
}

} // namespace velkaro
