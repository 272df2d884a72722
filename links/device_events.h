// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What arrives at the window from outside the user's hands: device arrivals and removals, and the
// page's timers (the link silence timers, the delayed apply, the settings scroll, the charging ring
// and the Bluetooth LE subscription) together with the two re-open timers of the main window.
//
// Runs on the user-interface thread only: timers go through the TimerService, display changes
// leave as UiEffects, the link flags are atomics shared with the readers and the worker.

#include "platform/device_notifications.h"
#include "platform/timer_service.h"
#include "platform/ui_sink.h"
#include "protocol/link_state.h"

#include <functional>
#include <string>

namespace velkaro {

class ApplyActivity;
class DeviceFamilies;

inline constexpr const char* kSettingsColumn = "ms_2_ver_setting";
inline constexpr int kChargeRingStep = 2;

class DeviceEvents {
  public:
    struct Hooks {
        // Sees every device change first (the Bluetooth LE link's detection).
        std::function<void(const DeviceChange&)> bleDeviceChange;
        // TIMER_BLE_SUBSCRIBE: subscribe unless already subscribed.
        std::function<void()> bleSubscribe;
        // TIMER_BLE_CONNECTION: the Bluetooth backend learned of a connection change.
        std::function<void()> bleConnection;
    };

    DeviceEvents(DeviceFamilies& families, LinkState& links, TimerService& timers, UiSink& ui,
                 const ApplyActivity& activity, Hooks hooks = {});

    void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }

    // WM_DEVICECHANGE with a device-interface record.
    void onDeviceChange(const DeviceChange& change);
    // The re-open, silence, delayed-apply, scroll, charging and Bluetooth LE timers; false for any other id.
    bool onTimer(int id);

    int chargeRingCounter() const { return chargeRing_; }
    // The wired link's arrival starts the charging ring from empty.
    void resetChargeRing() { chargeRing_ = 0; }

  private:
    void silenceExpired(int id, LinkKind link);

    DeviceFamilies& families_;
    LinkState& links_;
    TimerService& timers_;
    UiSink& ui_;
    const ApplyActivity& activity_;
    Hooks hooks_;
    int chargeRing_ = 0;
};

// The arrival tests: case-sensitive, as the interface names are built upper-case.
bool isReceiver2G4Interface(const std::string& name);
bool isReceiver4KInterface(const std::string& name);

} // namespace velkaro
