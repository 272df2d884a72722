// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the main window shows of the battery outside the page: the level and charging state in the
// tray's tool tip, and one desktop notification when the battery runs low. The status decoder
// hands every decoded battery report to a BatteryWatch, on whichever thread decoded it (the HID
// readers, the Bluetooth LE callback, the user-interface thread for the cable); the watch posts
// WM_BATTERY_STATUS to the window when what the window shows changes or the warning is due.

#include "platform/ui_sink.h"
#include "protocol/status_decoder.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

namespace velkaro {

inline constexpr int kLowBatteryLevel = 15;

// The warning is due when the level falls to kLowBatteryLevel or below while the mouse is not
// charging, once per discharge: not again until the mouse was charging (or full) or above that
// level. A report without a level changes nothing.
class LowBatteryRule {
  public:
    // One battery report; true when it is the one to warn about.
    bool onReport(BatteryState state, std::optional<int> level);

  private:
    bool warned_ = false;
};

// One WM_BATTERY_STATUS: wParam is the level, lParam the flags.
struct BatteryNotice {
    int level = -1; // 0..100, -1 while no report has told it
    bool charging = false;
    bool lowBattery = false; // the warning is due with this notice
    bool operator==(const BatteryNotice&) const = default;
};

std::pair<uintptr_t, intptr_t> encodeBatteryNotice(const BatteryNotice& notice);
BatteryNotice decodeBatteryNotice(uintptr_t wParam, intptr_t lParam);

class BatteryWatch final : public BatteryObserver {
  public:
    explicit BatteryWatch(UiSink& ui) : ui_(ui) {}
    // Several links (and so threads) may report the same battery: what one of them already
    // announced is not posted again.
    void onBattery(LinkKind link, const StatusMeaning& meaning) override;

  private:
    UiSink& ui_;
    std::mutex mutex_;
    LowBatteryRule rule_;
    std::optional<BatteryNotice> posted_;
    int level_ = -1;
};

} // namespace velkaro
